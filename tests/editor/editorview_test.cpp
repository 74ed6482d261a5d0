/*
 * Tests for EditorView run through a subclass that counts posted text-change notices and can
 * refuse every edit at its gate. Each test builds its views through the fixture, which starts from
 * freshly registered standard defaults and an in-memory pasteboard and undoes both afterwards. A
 * manual delay clock lets a test post any pending notice exactly when it calls settle(). The tests
 * drive the view as a user would, with synthetic keys, input-method commits, drag-and-drop events
 * and the find bar. They then check the text, the undo history, the notices, the settings that
 * were written and the laid-out geometry.
 */
#include "editor/editordefaults.h"
#include "editor/editorfindbar.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorsettings.h"
#include "editor/editorview.h"
#include "editor/spellchecker.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"
#include "platform/window/pasteboard.h"

#include <QApplication>
#include <QFontInfo>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace K = EditorSettingKeys;

namespace {
// Counts notices instead of posting them. Setting refuse makes the edit gate turn down every
// proposed change, so a test can check which paths consult it.
class CountingView : public EditorView
{
public:
    int notices = 0;
    bool refuse = false;
    // Each call counts as one notice, so a test can compare the count with the number of edits
    // made.
    void postTextChangedNotice() override { ++notices; }
    bool shouldChangeTextInRange(EditRange, const QString &) override { return !refuse; }
};

class EditorViewTest : public ::testing::Test
{
protected:
    // The defaults are reset before the standard editor defaults are registered, so each test
    // starts from the same settings. The in-memory pasteboard keeps cut and paste off the system
    // clipboard.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        Pasteboard::setInMemoryForTesting(true);
    }
    // Turns the in-memory pasteboard off and clears the defaults, so no value written by a test
    // carries over to the next.
    void TearDown() override
    {
        Pasteboard::setInMemoryForTesting(false);
        UserDefaults::resetStandardForTesting();
    }
    // The size gives layout and cursor geometry a viewport to work in. setUp() is called before
    // the view is handed back, and every test uses the view only after it.
    std::unique_ptr<CountingView> makeView()
    {
        auto view = std::make_unique<CountingView>();
        view->resize(400, 300);
        view->setUp();
        return view;
    }
    // The edit's notice comes 0.1 s after the edit (the text blend 0.2 s): the
    // clock is moved on exactly that far, so a count of notices is exact at once.
    DelayedPerform::ManualClock clock;
    // Moving the clock past both delays posts every pending notice and finishes every blend before
    // the next check.
    void settle() { clock.advance(200); }
};
} // namespace

TEST_F(EditorViewTest, ASettingsNotificationReappliesTheFont)
{
    auto view = makeView();
    // The standard default size should come out at about 12 pixels, within one for font rounding.
    EXPECT_NEAR(QFontInfo(view->document()->defaultFont()).pixelSize(), 12, 1);
    UserDefaults::standard().setInteger(20, K::TextViewFontSize);
    // A quote style of 4 is expected to give the open tag checked below; the value itself is not
    // decoded here.
    UserDefaults::standard().setInteger(4, K::TypographyUseQuoteStyle);
    // The new values have no effect until a Layout change is announced.
    EditorSettings::shared().announce(EditorSettings::Change::Layout);
    EXPECT_NEAR(QFontInfo(view->document()->defaultFont()).pixelSize(), 20, 1);
    EXPECT_EQ(view->openTag(), QStringLiteral("\u201D"));

    UserDefaults::standard().setInteger(2, K::TextPref_CursorHeight);
    UserDefaults::standard().setBool(true, K::TextPref_CursorAddOffset);
    EditorSettings::shared().announce(EditorSettings::Change::Caret);
    // Height 33 and offset 4 are what the view derives from a cursor height setting of 2 with the
    // offset turned on; the test only pins those results.
    EXPECT_DOUBLE_EQ(view->caretMetrics().height, 33);
    EXPECT_DOUBLE_EQ(view->caretMetrics().heightOffset, 4);
}

TEST_F(EditorViewTest, ATypingToggleChangesTheSettingAndEveryOpenEditorOnce)
{
    auto first = makeView();
    auto second = makeView();
    // Spell checking is expected to be on under the standard defaults, or the toggle below would
    // prove nothing.
    ASSERT_TRUE(first->spellCheckingEnabled());
    ASSERT_TRUE(second->spellCheckingEnabled());

    // One toggle writes the shared setting, and both views follow it, the second through the
    // settings announcement.
    first->toggleContinuousSpellChecking();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(K::TextViewCheckSpelling));
    EXPECT_FALSE(first->spellCheckingEnabled());
    EXPECT_FALSE(second->spellCheckingEnabled());

    // The second view toggles this time, so the refresh reaches both views from the other
    // direction.
    second->toggleSmartInsertDelete();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(K::Typo_Smart_CopyPaste));
    EXPECT_TRUE(first->smartInsertDeleteEnabled());
    EXPECT_TRUE(second->smartInsertDeleteEnabled());
    // The toggling view skipped only its own refresh: a later one applies again.
    UserDefaults::standard().setBool(true, K::TextViewCheckSpelling);
    EditorSettings::shared().announce(EditorSettings::Change::Typography);
    EXPECT_TRUE(first->spellCheckingEnabled());
    EXPECT_TRUE(second->spellCheckingEnabled());
}

TEST_F(EditorViewTest, TypingPastingAndUndoEachGiveOneNotice)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_A);
    settle();
    // A single key press yields one character and, once settled, exactly one notice.
    EXPECT_EQ(view->string(), QStringLiteral("a"));
    EXPECT_EQ(view->notices, 1);

    // The pasted text carries a CRLF break, which the view is expected to store as a single LF.
    Pasteboard::general().setText(QStringLiteral("pasted\r\ntext"));
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(view->string(), QStringLiteral("apasted\ntext"));
    EXPECT_EQ(view->notices, 2);

    // Undoing the paste counts as an edit of its own and gives the third notice.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(view->string(), QStringLiteral("a"));
    EXPECT_EQ(view->notices, 3);

    // Formatting is no edit.
    EditorSettings::shared().announce(EditorSettings::Change::Layout);
    settle();
    EXPECT_EQ(view->notices, 3);
}

TEST_F(EditorViewTest, TypedWordsAreUndoneAsAWholeUntilTheCaretMoves)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    // Typing "one two" and Backspace give "one tw". Left then puts the caret between t and w, and
    // X lands there.
    QTest::keyClicks(view.get(), QStringLiteral("one two"));
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Left);
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    EXPECT_EQ(view->string(), QStringLiteral("one tXw"));
    // The caret move closed the typing group, so the first undo removes only the X.
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("one tw"));
    // The second undo takes back all typing before the move, Backspace included, as one step.
    view->undo();
    EXPECT_EQ(view->string(), QString());
    EXPECT_FALSE(view->undoManager().canUndo());
    view->redo();
    EXPECT_EQ(view->string(), QStringLiteral("one tw"));
}

TEST_F(EditorViewTest, SmartQuotesAndDashesFollowTheirToggles)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    // Both substitutions are expected to be off by default, so the text comes through exactly as
    // typed.
    QTest::keyClicks(view.get(), QStringLiteral("\"a\" b--c"));
    EXPECT_EQ(view->string(), QStringLiteral("\"a\" b--c"));
    view->setString(QString());
    view->toggleAutomaticQuoteSubstitution();
    view->toggleAutomaticDashSubstitution();
    QTest::keyClicks(view.get(), QStringLiteral("\"a\" b--c"));
    // Once toggled on, straight quotes become curly open and close quotes and the double hyphen
    // becomes an em dash.
    EXPECT_EQ(view->string(), QStringLiteral("\u201Ca\u201D b\u2014c"));
}

TEST_F(EditorViewTest, SmartCopyPasteAndAutocorrectFollowTheirToggles)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    view->setString(QStringLiteral("one two three"));
    // The selection {4, 3} covers "two". With smart copy and paste off, both spaces around it
    // stay.
    view->setSelectedRange({4, 3});
    view->cut();
    EXPECT_EQ(view->string(), QStringLiteral("one  three"));
    view->undo();

    // With smart insert and delete on, the same cut also removes one of the spaces.
    view->toggleSmartInsertDelete();
    view->setSelectedRange({4, 3});
    view->cut();
    EXPECT_EQ(view->string(), QStringLiteral("one three"));
    // Pasting at offset 3, right after "one", adds the space the cut removed, giving back the
    // whole sentence.
    view->setSelectedRange({3, 0});
    view->paste();
    EXPECT_EQ(view->string(), QStringLiteral("one two three"));

    // Autocorrection needs a dictionary, so the rest of the test is skipped without one.
    if (!SpellChecker::shared().isAvailable())
        GTEST_SKIP() << "no hunspell dictionary";
    view->setString(QString());
    QTest::keyClicks(view.get(), QStringLiteral("teh "));
    EXPECT_EQ(view->string(), QStringLiteral("teh "));
    view->setString(QString());
    view->toggleAutomaticSpellingCorrection();
    QTest::keyClicks(view.get(), QStringLiteral("teh "));
    // The expected correction is whatever the checker offers first for the word, not a fixed
    // spelling.
    const QString guess = SpellChecker::shared().guesses(QStringLiteral("teh")).value(0);
    ASSERT_FALSE(guess.isEmpty());
    EXPECT_EQ(view->string(), guess + QLatin1Char(' '));
    // Two undos end at the typed word without its trailing space, not at the corrected one.
    view->undo();
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("teh"));
}

TEST_F(EditorViewTest, TheGateCanRefuseEveryKindOfEdit)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    view->setString(QStringLiteral("keep"));
    // All of the text is selected, so any accepted edit, including the later commit, would replace
    // it.
    view->setSelectedRange({0, 4});
    view->refuse = true;
    Pasteboard::general().setText(QStringLiteral("x"));
    QTest::keyClick(view.get(), Qt::Key_B);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // paste() and cut() are called directly as well as through keys, so the gate is checked on
    // both paths.
    view->paste();
    view->cut();
    // An input-method commit takes a path of its own, separate from key presses, and still has to
    // pass the gate.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ü"));
    QApplication::sendEvent(view.get(), &commit);
    settle();
    EXPECT_EQ(view->string(), QStringLiteral("keep"));
    EXPECT_EQ(view->notices, 0);
    // The pasteboard still holds "x", so a refused cut copies nothing either.
    EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("x"));

    view->refuse = false;
    QApplication::sendEvent(view.get(), &commit);
    // Once the gate lets edits through, the same commit replaces the whole selected "keep".
    EXPECT_EQ(view->string(), QStringLiteral("ü"));

    // A read-only view takes no edit and no undo either.
    view->setReadOnly(true);
    QTest::keyClick(view.get(), Qt::Key_B);
    // In read-only mode both the key and the undo are ignored.
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("ü"));
    view->setReadOnly(false);
    // With editing allowed again, the one undo takes the commit back to "keep".
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("keep"));
}

TEST_F(EditorViewTest, ADropIsAnEditThroughTheGate)
{
    auto view = makeView();
    view->show();
    view->setString(QStringLiteral("ab"));
    QMimeData data;
    data.setText(QStringLiteral("X\r\nY"));
    // The drop point is taken from the caret between a and b, so the drop lands at offset 1.
    view->setSelectedRange({1, 0});
    const QPoint between = view->cursorRect().center();
    // A drag-enter comes first because the viewport is expected to take a drop only after one.
    const auto drop = [&] {
        QDragEnterEvent enter(between, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent event(QPointF(between), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    view->refuse = true;
    // A refused drop leaves the text as it was.
    drop();
    EXPECT_EQ(view->string(), QStringLiteral("ab"));
    view->refuse = false;
    drop();
    settle();
    // The dropped CRLF is stored as LF. The drop gives one notice and is taken back by a single
    // undo.
    EXPECT_EQ(view->string(), QStringLiteral("aX\nYb"));
    EXPECT_EQ(view->notices, 1);
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("ab"));
}

TEST_F(EditorViewTest, SpecialSeparatorsAndSpacesSurviveTheViewAndEdits)
{
    auto view = makeView();
    // The text mixes a no-break space, a line separator, a paragraph separator, an LF and a tab,
    // and each must come back unchanged.
    const QString note = QStringLiteral("a\u00A0b\u2028c\u2029d\ne\tf");
    view->setNoteText(note);
    EXPECT_EQ(view->string(), note);
    EXPECT_EQ(view->noteText(), note);

    // The first insertion goes at the very end and the second at offset 1, so the first one's
    // position is not moved by the second.
    view->undoCustomInsertionInRange({note.size(), 0}, QStringLiteral("\u2029g"));
    view->undoCustomInsertionInRange({1, 0}, QStringLiteral("\n"));
    EXPECT_EQ(view->string(), QStringLiteral("a\n\u00A0b\u2028c\u2029d\ne\tf\u2029g"));
    // The undo manager is called directly and reverses both insertions back to the original note.
    view->undoManager().undo();
    view->undoManager().undo();
    EXPECT_EQ(view->noteText(), note);
}

TEST_F(EditorViewTest, LineEndsOfTheNoteComeBack)
{
    auto view = makeView();
    const QString mixed = QStringLiteral("one\r\ntwo\nthree");
    view->setNoteText(mixed);
    // string() reports every break as LF, while noteText() returns the note's own CRLF and LF
    // breaks.
    EXPECT_EQ(view->string(), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(view->noteText(), mixed);

    view->setNoteText(QStringLiteral("one\r\ntwo\r\n"));
    // In a note that uses CRLF, the LF in an inserted text comes back from noteText() as CRLF.
    view->undoCustomInsertionInRange({3, 0}, QStringLiteral("!\nnew"));
    EXPECT_EQ(view->noteText(), QStringLiteral("one!\r\nnew\r\ntwo\r\n"));
}

TEST_F(EditorViewTest, UndoSelectsWhatACommandReplaced)
{
    auto view = makeView();
    view->setString(QStringLiteral("make this bold"));
    view->setSelectedRange({5, 4});
    // The undo is registered before the replacement. When it runs, it puts "this" back over the 8
    // characters of "**this**" and selects {5, 4}.
    view->undoManager().registerUndo([&] {
        view->undoCustomInsertionInRange({5, 8}, QStringLiteral("this"), {5, 4});
    });
    view->replaceCharacters({5, 4}, QStringLiteral("**this**"));
    // The selection is moved elsewhere so the test shows that undo sets it again.
    view->setSelectedRange({0, 0});
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("make this bold"));
    EXPECT_EQ(view->selectedRange(), (EditRange{5, 4}));
}

TEST_F(EditorViewTest, InsetsHoldForEveryNewText)
{
    // The insets are set before the view exists and must still apply after new text is set. The
    // top and bottom value " - " is not a number; the test relies only on the top margin it
    // yields.
    UserDefaults::standard().setString(QStringLiteral("20"), K::TextPrefs_Padding_LR);
    UserDefaults::standard().setString(QStringLiteral(" - "), K::TextPrefs_Padding_TB);
    auto view = makeView();
    view->setString(QStringLiteral("a new note"));
    const QTextFrameFormat format = view->document()->rootFrame()->frameFormat();
    // The left margin is expected to exceed the top one by exactly the 20 given for left and
    // right, and the right margin must match the left.
    EXPECT_DOUBLE_EQ(format.leftMargin() - format.topMargin(), 20);
    EXPECT_DOUBLE_EQ(format.rightMargin(), format.leftMargin());
}

TEST_F(EditorViewTest, TheFindBarSearchesAsYouTypeAndWraps)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    // The window is made active so that focus can move into the find bar.
    QApplication::setActiveWindow(view.get());
    view->setString(QStringLiteral("one cat, two cats, a dog"));
    // The caret sits at offset 10, inside "two", so searching starts from there.
    view->setSelectedRange({10, 0});
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(view->findBar()->isHidden());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(view->findBar()->isAncestorOf(QApplication::focusWidget()));
    const int textTop = view->viewport()->geometry().top();
    EXPECT_GE(textTop, view->findBar()->geometry().bottom()); // the bar covers no text
    // Matching as you type finds the first "cat" after the caret, at 13 in "cats".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cat"));
    EXPECT_EQ(view->selectedRange(), (EditRange{13, 3}));
    // Return searches forward and wraps from 13 round to the match at 4.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(view->selectedRange(), (EditRange{4, 3}));
    // Shift+Return searches backward from 4 and wraps round to 13.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedRange(), (EditRange{13, 3}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(view->findBar()->isHidden());
    // With the bar hidden, the viewport moves up into the space the bar took.
    EXPECT_LT(view->viewport()->geometry().top(), textTop);
    EXPECT_EQ(view->string(), QStringLiteral("one cat, two cats, a dog"));
}

TEST_F(EditorViewTest, ObserversEndWithTheView)
{
    const EditorSettings &settings = EditorSettings::shared();
    // The count is taken relative to any observers other views already hold.
    const int before = settings.receivers(SIGNAL(layoutChanged()));
    {
        auto view = makeView();
        EXPECT_EQ(settings.receivers(SIGNAL(layoutChanged())), before + 1);
    }
    // Destroying the view disconnects its observer, and an announcement made after that must not
    // reach it.
    EXPECT_EQ(settings.receivers(SIGNAL(layoutChanged())), before);
    EditorSettings::shared().announce(EditorSettings::Change::Layout);
}

TEST_F(EditorViewTest, EditsAroundTheGateAreUndoneAndAnnouncedLikeAnyOther)
{
    struct Case
    {
        const char *what;
        std::function<void(CountingView &)> edit;
        QString after;
    };
    // Each case edits at the start of "hello worldXYZ" along a path other than plain typing and
    // gives the text expected afterwards.
    const Case cases[] = {
        // Delete on the keypad with NumLock off.
        {"keypad Delete",
         [](CountingView &v) { QTest::keyClick(&v, Qt::Key_Delete, Qt::KeypadModifier); },
         QStringLiteral("ello worldXYZ")},
        // AltGr held, as on keyboards whose Backspace sits on a level of its own.
        {"AltGr+Delete",
         [](CountingView &v) { QTest::keyClick(&v, Qt::Key_Delete, Qt::GroupSwitchModifier); },
         QStringLiteral("ello worldXYZ")},
        {"Meta+letter", [](CountingView &v) { QTest::keyClick(&v, Qt::Key_Q, Qt::MetaModifier); },
         QStringLiteral("qhello worldXYZ")},
        // What an accessibility tool or an input method does: the document directly.
        {"straight into the document",
         [](CountingView &v) { QTextCursor(v.document()).insertText(QStringLiteral("A11Y ")); },
         QStringLiteral("A11Y hello worldXYZ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto view = makeView();
        view->show();
        view->setFocus();
        view->setString(QStringLiteral("hello world"));
        view->moveCursor(QTextCursor::End);
        // The typed XYZ forms an undo step of its own, before the edit under test.
        QTest::keyClicks(view.get(), QStringLiteral("XYZ"));
        settle();
        const int before = view->notices;
        // The caret moves to the start, and this also closes the typing group.
        view->moveCursor(QTextCursor::Start);
        c.edit(*view);
        ASSERT_EQ(view->string(), c.after);
        settle();
        EXPECT_EQ(view->notices, before + 1);
        // Undo takes back that edit, and only that edit.
        view->undo();
        EXPECT_EQ(view->string(), QStringLiteral("hello worldXYZ"));
        view->undo();
        EXPECT_EQ(view->string(), QStringLiteral("hello world"));
        view->redo();
        view->redo();
        EXPECT_EQ(view->string(), c.after);
    }
}

TEST_F(EditorViewTest, APendingNoticeCanBePostedAtOnce)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    // Nothing is pending yet, so the call returns false and posts nothing.
    EXPECT_FALSE(view->postPendingTextChangedNotice());
    QTest::keyClick(view.get(), Qt::Key_A);
    // The notice for the key press is still waiting on the clock.
    EXPECT_EQ(view->notices, 0);
    EXPECT_TRUE(view->postPendingTextChangedNotice());
    // Posting it at once delivers the notice and returns true.
    EXPECT_EQ(view->notices, 1);
    settle();
    EXPECT_EQ(view->notices, 1); // not twice
}

// A file dragged in from the file manager becomes a link and stays where it was:
// the drop is answered as a copy, whatever the source proposed.
TEST_F(EditorViewTest, ADropFromOutsideIsAnsweredAsACopy)
{
    auto view = makeView();
    view->show();
    view->setString(QStringLiteral("ab"));
    QMimeData data;
    // The file comes with both its URL and that URL as plain text, and the plain text is what ends
    // up in the note.
    data.setText(QStringLiteral("file:///home/user/Report.pdf"));
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/user/Report.pdf"))});
    view->setSelectedRange({1, 0});
    const QPoint between = view->cursorRect().center();
    struct Row
    {
        Qt::DropActions offered;
        bool taken;
    };
    // Any offer that includes a copy is answered as a copy, while an offer of a move alone is
    // turned down.
    for (const Row &row : {Row{Qt::CopyAction | Qt::MoveAction, true},
                           Row{Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, true},
                           Row{Qt::MoveAction, false}}) {
        SCOPED_TRACE(int(row.offered));
        view->setString(QStringLiteral("ab"));
        QDragEnterEvent enter(between, row.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(between, row.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // The drag-move reply already chooses the copy, or refuses when no copy is offered.
        if (row.taken)
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        else
            EXPECT_FALSE(move.isAccepted());
        QDropEvent drop(QPointF(between), row.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        settle();
        EXPECT_EQ(drop.isAccepted(), row.taken);
        if (row.taken) {
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
            // An accepted drop inserts the URL text at the caret between a and b.
            EXPECT_EQ(view->string(), QStringLiteral("afile:///home/user/Report.pdfb"));
        } else {
            EXPECT_EQ(view->string(), QStringLiteral("ab"));
        }
    }
}

TEST_F(EditorViewTest, TheTextFollowsEveryKindOfChange)
{
    // The view keeps its text up to date change by change; after each kind of change
    // it must read exactly as the same edits made to a plain string.
    auto view = makeView();
    view->show();
    view->setFocus();
    // The starting text mixes LF breaks with a paragraph separator and a line separator.
    QString expected = QStringLiteral("first line\nsecond\u2029third\u2028still third\nlast");
    view->setString(expected);
    ASSERT_EQ(view->string(), expected);
    // Holds the text removed from outside, so the undo step can put it back in the expected
    // string.
    QString removed;

    struct Step
    {
        const char *what;
        std::function<void(CountingView &)> edit;
        std::function<void(QString &)> same;
    };
    // The steps run in order, each on the text the step before it left; each pairs an edit on the
    // view with the same change made to a plain string.
    const Step steps[] = {
        {"typed keys",
         [](CountingView &v) {
             v.setSelectedRange({5, 0});
             QTest::keyClicks(&v, QStringLiteral("XY"));
         },
         [](QString &t) { t.insert(5, QStringLiteral("XY")); }},
        {"Return",
         [](CountingView &v) {
             v.setSelectedRange({2, 0});
             QTest::keyClick(&v, Qt::Key_Return);
         },
         [](QString &t) { t.insert(2, QLatin1Char('\n')); }},
        {"Backspace over a line break",
         [](CountingView &v) {
             // After Return at offset 2, offset 3 follows the new LF, so Backspace removes the
             // character at 2.
             v.setSelectedRange({3, 0});
             QTest::keyClick(&v, Qt::Key_Backspace);
         },
         [](QString &t) { t.remove(2, 1); }},
        {"a replacement across both kinds of break",
         [](CountingView &v) {
             // The 12 characters replaced from offset 10 include at least one break, so the blocks
             // on both sides of it merge.
             v.undoCustomInsertionInRange({10, 12}, QStringLiteral("A\u2029B\nC"));
         },
         [](QString &t) { t.replace(10, 12, QStringLiteral("A\u2029B\nC")); }},
        {"straight into the document",
         [](CountingView &v) {
             QTextCursor cursor(v.document());
             cursor.setPosition(1);
             cursor.insertText(QStringLiteral("<a11y>"));
         },
         [](QString &t) { t.insert(1, QStringLiteral("<a11y>")); }},
        {"a block of the document removed from outside",
         [](CountingView &v) {
             QTextCursor cursor(v.document());
             cursor.setPosition(0);
             cursor.setPosition(4, QTextCursor::KeepAnchor);
             cursor.removeSelectedText();
         },
         [&removed](QString &t) {
             removed = t.left(4);
             t.remove(0, 4);
         }},
        {"undo", [](CountingView &v) { v.undo(); },
         [&removed](QString &t) { t.insert(0, removed); }},
        {"the paragraph formats of the settings",
         [](CountingView &v) {
             // A layout change alters only paragraph formats, so the expected string stays as it
             // is.
             UserDefaults::standard().setInteger(6, QString::fromLatin1(K::TextViewLineSpacing));
             v.setTextViewLayout();
         },
         [](QString &) {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(*view);
        step.same(expected);
        ASSERT_EQ(view->string(), expected);
    }
    // A text read afresh gives the same.
    auto fresh = makeView();
    // A second view loaded with the result has to read the same, so no state built up by the edits
    // changes the text.
    fresh->setString(view->string());
    EXPECT_EQ(fresh->string(), expected);
}

TEST_F(EditorViewTest, AKeyLaysOutOnlyTheLinesOnScreen)
{
    auto view = makeView();
    view->show();
    view->setFocus();
    QString text;
    // With 20000 lines, laying out all of them would be plain in the line counts of distant
    // blocks.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("line %1 of a long note\n").arg(i);
    view->setString(text);
    QTest::keyClick(view.get(), Qt::Key_A);
    EXPECT_EQ(view->string().left(5), QStringLiteral("aline"));
    // Whatever the view might lay out in the background has had time for it.
    QTest::qWait(300);
    const QTextDocument *document = view->document();
    // The first block is on screen and must have been laid out.
    EXPECT_GT(document->firstBlock().layout()->lineCount(), 0);
    // (The last screenful may be laid out: the scroll range is measured on it.)
    for (const int number : {1000, 10000, 19000})
        EXPECT_EQ(document->findBlockByNumber(number).layout()->lineCount(), 0) << number;
}

TEST_F(EditorViewTest, LineAndParagraphSpacingIndentAndInsetsShowOnScreen)
{
    struct Rows
    {
        qreal firstTop = 0;
        qreal secondTop = 0;
        qreal firstLeft = 0;
        qreal wrappedLeft = 0;
        qreal wrappedStep = 0;
    };
    // Each call writes the four settings, builds a fresh view and measures where the first
    // paragraph and the wrapping second paragraph sit on screen.
    const auto measure = [this](qint64 lineSpacing, qint64 paragraphSpacing, qint64 indent,
                                const QString &padding) {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setInteger(lineSpacing, K::TextViewLineSpacing);
        defaults.setInteger(paragraphSpacing, K::TextViewParagraphSpacing);
        defaults.setInteger(indent, K::TextViewHeadlineIndention);
        defaults.setString(padding, K::TextPrefs_Padding_LR);
        auto view = makeView();
        view->show();
        const QString wrapping = QStringLiteral("word ").repeated(200);
        // "first\n" is six characters long, so the second paragraph starts at offset 6. Its 200
        // words wrap at the view's width.
        view->setString(QStringLiteral("first\n") + wrapping);
        const auto rectAt = [&](int position) {
            QTextCursor cursor(view->document());
            cursor.setPosition(position);
            return view->cursorRect(cursor);
        };
        Rows rows;
        rows.firstTop = rectAt(0).top();
        rows.firstLeft = rectAt(0).left();
        const int second = 6;
        rows.secondTop = rectAt(second).top();
        // The first position of the paragraph's second row.
        int position = second;
        // The loop steps until the caret's top changes, which gives the first position on the
        // paragraph's second row.
        while (rectAt(position).top() == rows.secondTop)
            ++position;
        rows.wrappedLeft = rectAt(position).left();
        rows.wrappedStep = rectAt(position).top() - rows.secondTop;
        return rows;
    };
    // The plain run sets every spacing to 0, so each difference below comes only from the values
    // of the spaced run.
    const Rows plain = measure(0, 0, 0, QStringLiteral(" - "));
    const Rows spaced = measure(4, 8, 10, QStringLiteral("20"));
    const auto px = [](qreal points) { return EditorDefaults::pixelsForPoints(points); };
    // Line spacing after every row, paragraph spacing before every paragraph.
    EXPECT_NEAR((spaced.secondTop - spaced.firstTop) - (plain.secondTop - plain.firstTop),
                px(4) + px(8), 1.0);
    // A row inside a paragraph moves down only by the line spacing.
    EXPECT_NEAR(spaced.wrappedStep - plain.wrappedStep, px(4), 1.0);
    // The first row of a paragraph is indented, its other rows only inset.
    EXPECT_NEAR(spaced.firstLeft - plain.firstLeft, px(10) + px(20), 1.0);
    EXPECT_NEAR(spaced.wrappedLeft - plain.wrappedLeft, px(20), 1.0);
}
