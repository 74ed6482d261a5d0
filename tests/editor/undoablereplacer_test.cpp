/*
 * Checks UndoableReplacer against an in-memory Buffer and an EditorUndoManager: how replacements
 * are recorded as undo steps, what selection undo and redo leave, how typed edits join into one
 * step and when they stop, and that each replacement, undo or redo checked calls the notice
 * callback once. The fixture's command helper acts as a view command that registers its own undo
 * through the selecting undoCustomInsertionInRange form, which the first test sets against the
 * plain form the replacer registers on redo.
 */
#include "editor/undoablereplacer.h"

#include <gtest/gtest.h>

namespace {
// The text a command sees, without a view.
class Buffer : public EditableText
{
public:
    QString text;
    EditRange selection;
    QString string() const override { return text; }
    void replaceCharacters(EditRange range, const QString &replacement) override
    {
        text.replace(range.location, range.length, replacement);
        // Like a view, a replacement leaves the caret just after the inserted text; the tests read
        // caret positions from this, for example 15 after "**world**" is put in at 6.
        selection = {range.location + replacement.size(), 0};
    }
    EditRange selectedRange() const override { return selection; }
    void setSelectedRange(EditRange range) override { selection = range; }
};

class UndoableReplacerTest : public ::testing::Test
{
protected:
    Buffer buffer;
    EditorUndoManager undo;
    int notices = 0;
    // Each notice the replacer posts lands in notices, which the tests count against edits, undos
    // and redos.
    UndoableReplacer replacer{buffer, undo, [this] { ++notices; }};

    // This is the name the replacer gives its own steps, seen as the undo name after a redo.
    void SetUp() override { replacer.setTextActionName(QStringLiteral("Text Change")); }

    // What a command does: replace, registering its own undo through the selecting
    // form so that undo selects the old text again.
    void command(EditRange range, const QString &with, const QString &name)
    {
        const QString old = buffer.text.mid(range.location, range.length);
        const EditRange oldSelection = buffer.selection;
        // Undo replaces the inserted range (location, length of with) with the old text and
        // restores oldSelection.
        undo.registerUndo([=, this] {
            replacer.undoCustomInsertionInRange({range.location, with.size()}, old, oldSelection);
        });
        // The name is set only for a fresh command, so undoing does not rename the redo step.
        if (!undo.isUndoing())
            undo.setActionName(name);
        buffer.replaceCharacters(range, with);
        // The command counts its own notice because it writes to the buffer directly rather than
        // through the replacer.
        ++notices;
    }
};
} // namespace

TEST_F(UndoableReplacerTest, UndoRestoresTextAndSelectionRedoDoesNotSelect)
{
    buffer.text = QStringLiteral("hello world");
    buffer.selection = {6, 5};
    command({6, 5}, QStringLiteral("**world**"), QStringLiteral("Markup Insert"));
    EXPECT_EQ(buffer.text, QStringLiteral("hello **world**"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Markup Insert"));
    EXPECT_EQ(notices, 1);

    buffer.selection = {0, 0};
    undo.undo();
    EXPECT_EQ(buffer.text, QStringLiteral("hello world"));
    // Undo goes through the selecting form, so {6, 5} is selected again even though the selection
    // was moved to {0, 0}.
    EXPECT_EQ(buffer.selection, (EditRange{6, 5}));
    EXPECT_EQ(notices, 2);
    // Undoing does not rename: the redo step keeps the command's name.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Markup Insert"));

    buffer.selection = {0, 0};
    undo.redo();
    EXPECT_EQ(buffer.text, QStringLiteral("hello **world**"));
    EXPECT_EQ(buffer.selection, (EditRange{15, 0})); // where the replacement left it
    EXPECT_EQ(notices, 3);
    // The redo step is registered by the replacer under its text action name.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Text Change"));

    // After a redo the undo is the plain form: it restores the text but selects nothing.
    buffer.selection = {1, 0};
    undo.undo();
    EXPECT_EQ(buffer.text, QStringLiteral("hello world"));
    // 11 is 6 + 5, the caret after the restored "world", where Buffer leaves it.
    EXPECT_EQ(buffer.selection, (EditRange{11, 0}));
}

TEST_F(UndoableReplacerTest, EachReplacementIsOneStepAndOneNotice)
{
    buffer.text = QStringLiteral("abc");
    // Replaces "b" with "XYZ" to give "aXYZc", then inserts ">" at 0; each call is its own step
    // and its own notice.
    replacer.undoCustomInsertionInRange({1, 1}, QStringLiteral("XYZ"), {1, 3});
    replacer.undoCustomInsertionInRange({0, 0}, QStringLiteral(">"));
    EXPECT_EQ(buffer.text, QStringLiteral(">aXYZc"));
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(undo.undoCount(), 2u);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Text Change"));
    undo.undo();
    undo.undo();
    EXPECT_EQ(buffer.text, QStringLiteral("abc"));
    EXPECT_EQ(notices, 4);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoableReplacerTest, ARangePastTheEndIsClampedInsteadOfWritingOutside)
{
    buffer.text = QStringLiteral("short");
    // {3, 50} on the five-character "short" is cut to {3, 2}, so only "rt" is replaced, and undo
    // puts back just that.
    replacer.undoCustomInsertionInRange({3, 50}, QStringLiteral("!"));
    EXPECT_EQ(buffer.text, QStringLiteral("sho!"));
    undo.undo();
    EXPECT_EQ(buffer.text, QStringLiteral("short"));
}

TEST_F(UndoableReplacerTest, TypingJoinsOneStepUntilTheCaretGoesElsewhere)
{
    buffer.text = QStringLiteral("ab");
    const auto type = [&](const QString &s) {
        replacer.replaceTyped(buffer.selection, s, UndoableReplacer::EditKind::Typing,
                              QStringLiteral("Typing"));
    };
    const auto backspace = [&] {
        replacer.replaceTyped({buffer.selection.location - 1, 1}, QString(),
                              UndoableReplacer::EditKind::Typing, QStringLiteral("Typing"));
    };
    // Five Typing edits, each starting where the last left the caret, make five notices but one
    // undo step, and the backspaces join it too.
    buffer.selection = {2, 0};
    backspace(); // deletes "b"
    type(QStringLiteral("c"));
    type(QStringLiteral("d"));
    backspace();
    type(QStringLiteral("e"));
    EXPECT_EQ(buffer.text, QStringLiteral("ace"));
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(notices, 5);

    buffer.selection = {0, 0};
    // The caret is moved and coalescing is broken explicitly, so ">" starts a second step.
    replacer.breakTypingCoalescing();
    type(QStringLiteral(">"));
    EXPECT_EQ(undo.undoCount(), 2u);

    undo.undo();
    EXPECT_EQ(buffer.text, QStringLiteral("ace"));
    undo.undo();
    EXPECT_EQ(buffer.text, QStringLiteral("ab"));
    EXPECT_EQ(buffer.selection, (EditRange{1, 1})); // the deleted "b" selected again
    undo.redo();
    EXPECT_EQ(buffer.text, QStringLiteral("ace"));
}

TEST_F(UndoableReplacerTest, APasteIsAStepOfItsOwnEvenInTheMiddleOfTyping)
{
    buffer.text.clear();
    replacer.replaceTyped({0, 0}, QStringLiteral("a"), UndoableReplacer::EditKind::Typing,
                          QStringLiteral("Typing"));
    // EditKind::Other makes the paste its own step, and the typing after it at 7 (1 + 6) opens a
    // third step instead of joining the first.
    replacer.replaceTyped({1, 0}, QStringLiteral("PASTED"), UndoableReplacer::EditKind::Other,
                          QStringLiteral("Paste"));
    replacer.replaceTyped({7, 0}, QStringLiteral("b"), UndoableReplacer::EditKind::Typing,
                          QStringLiteral("Typing"));
    EXPECT_EQ(undo.undoCount(), 3u);
    undo.undo();
    undo.undo();
    // Two undos remove "b" and the paste, leaving only the first typing step.
    EXPECT_EQ(buffer.text, QStringLiteral("a"));
}
