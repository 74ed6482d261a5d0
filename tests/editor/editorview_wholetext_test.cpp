// Edits that change most of a long text (Select All and Delete, its Undo and Redo)
// show another document rather than editing the one shown in place: what the user
// sees, what a save writes and what Undo brings back must be exactly what the edit
// made in place gives.

#include "editor/editorview.h"
#include "editor/markerlinenumberview.h"
#include "longtexteditfixture.h"

#include "support/testsupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class NoticedView : public EditorView
{
public:
    int notices = 0;
    void postTextChangedNotice() override { ++notices; }
};

// A note longer than an edit of the whole of it needs to be one: CR LF line ends,
// a tab, a paragraph separator and a line separator.
QString longNote()
{
    QString text;
    const qsizetype wanted = LongTextEditing::wholeTextEditLength + 20000;
    for (int i = 0; text.size() < wanted; ++i)
        text += QStringLiteral("line %1 of a long note,\twith words\r\n").arg(i);
    return text + QStringLiteral("after\u2029para\u2028graph end");
}

void pressDelete(EditorView &view)
{
    QTest::keyClick(&view, Qt::Key_Delete);
}

class EditorViewWholeTextTest : public LongTextEditFixture
{
protected:
    static std::unique_ptr<NoticedView> makeView(bool swaps)
    {
        auto view = std::make_unique<NoticedView>();
        view->resize(400, 300);
        view->show();
        view->setUp();
        view->longText().setWholeTextSwapsEnabled(swaps);
        view->setNoteText(longNote());
        return view;
    }
};

} // namespace

// Each sequence is run in a view editing in place and in one that swaps documents:
// after every step both hold the same text (in the copy and in the document), the
// same selection, the same note text for a save, and the same history.
TEST_F(EditorViewWholeTextTest, SwappingGivesWhatTheEditInPlaceGives)
{
    const Step selectAllDelete{"select all, delete", [](EditorView &v) {
                                   v.selectAll();
                                   pressDelete(v);
                               }};
    const Step undo{"undo", [](EditorView &v) { v.undo(); }};
    const Step redo{"redo", [](EditorView &v) { v.redo(); }};
    const Step type{"type", [](EditorView &v) { QTest::keyClicks(&v, "new"); }};
    const Step replaceAll{"replace all with a short text", [](EditorView &v) {
                              v.performUserEdit({0, v.string().size()},
                                                QStringLiteral("a\r\nb\u2029c\u2028d"), false);
                          }};
    const Step keepTheStart{"delete all but the start", [](EditorView &v) {
                                v.setSelectedRange({12, v.string().size() - 12});
                                pressDelete(v);
                            }};
    const Step caretToMiddle{"caret to the middle", [](EditorView &v) {
                                 v.setSelectedRange({v.string().size() / 2, 0});
                             }};
    const QList<QList<Step>> sequences = {
        {selectAllDelete, undo, redo, undo, redo, undo, type},
        {selectAllDelete, type, undo, undo, redo, redo, undo, undo},
        {replaceAll, undo, caretToMiddle, type, undo, redo},
        {keepTheStart, type, undo, undo, selectAllDelete, undo},
        // Typed after the Undo: the kept empty document is no longer what a Redo
        // would give (there is none), and Select All and Delete starts again.
        {selectAllDelete, undo, caretToMiddle, type, selectAllDelete, undo, undo},
    };
    for (int s = 0; s < sequences.size(); ++s) {
        SCOPED_TRACE(s);
        auto inPlace = makeView(false);
        auto swapping = makeView(true);
        QSignalSpy willSwap(&swapping->longText(), &LongTextEditing::documentWillBeSwapped);
        QSignalSpy swapped(&swapping->longText(), &LongTextEditing::documentSwapped);
        int swaps = 0;
        for (const Step &step : sequences.at(s)) {
            SCOPED_TRACE(step.name);
            QTextDocument *before = swapping->document();
            step.act(*inPlace);
            step.act(*swapping);
            if (swapping->document() != before)
                ++swaps;
            ASSERT_EQ(swapping->string(), inPlace->string());
            EXPECT_TRUE(documentHoldsString(*swapping));
            EXPECT_TRUE(documentHoldsString(*inPlace));
            EXPECT_EQ(swapping->noteText(), inPlace->noteText());
            EXPECT_EQ(swapping->selectedRange().location, inPlace->selectedRange().location);
            EXPECT_EQ(swapping->selectedRange().length, inPlace->selectedRange().length);
            EXPECT_EQ(swapping->undoManager().canUndo(), inPlace->undoManager().canUndo());
            EXPECT_EQ(swapping->undoManager().canRedo(), inPlace->undoManager().canRedo());
            EXPECT_EQ(swapping->document()->blockCount(), inPlace->document()->blockCount());
        }
        // The sequence did swap: the edits of the whole text were no edits in place.
        EXPECT_GE(swaps, 2);
        EXPECT_EQ(willSwap.size(), swaps);
        EXPECT_EQ(swapped.size(), swaps);
        EXPECT_EQ(swapping->notices > 0, inPlace->notices > 0);
    }
}

// The note as it came (CR LF line ends) is what an unedited note writes; once its
// whole text is deleted a save writes nothing, and the Undo that brings the text
// back writes it with its line ends again.
TEST_F(EditorViewWholeTextTest, ASaveAfterTheSwapWritesTheEditNotTheNoteAsItCame)
{
    auto view = makeView(true);
    const QString note = longNote();
    ASSERT_EQ(view->noteText(), note);
    QTextDocument *original = view->document();
    view->selectAll();
    pressDelete(*view);
    ASSERT_NE(view->document(), original);
    EXPECT_EQ(view->noteText(), QString());
    view->undo();
    EXPECT_EQ(view->document(), original) << "the Undo shows the kept document again";
    EXPECT_EQ(view->noteText(), note);
    view->setSelectedRange({view->string().size(), 0});
    QTest::keyClick(view.get(), Qt::Key_X);
    EXPECT_EQ(view->noteText(), note + QLatin1Char('x'));
}

// The kept document follows the settings changed while it was out of view (the font,
// the line spacing of every block), keeps its ruler and typing works in it; once
// another note is shown it goes.
TEST_F(EditorViewWholeTextTest, TheKeptDocumentTakesTheSettingsAndGoesWithTheNote)
{
    UserDefaults::standard().setBool(true, QStringLiteral("EditorShowLineGutters"));
    auto view = makeView(true);
    view->setTextViewLayout();
    ASSERT_NE(view->lineNumberView(), nullptr);
    const qsizetype lines = view->lineNumberView()->lineIndices().size();
    const QPointer<QTextDocument> original = view->document();
    view->selectAll();
    pressDelete(*view);
    UserDefaults::standard().setInteger(23, QStringLiteral("TextViewFontSize"));
    UserDefaults::standard().setInteger(9, QStringLiteral("TextViewLineSpacing"));
    view->setTextViewLayout();
    const QFont font = view->document()->defaultFont();
    const qreal lineHeight = view->document()->firstBlock().blockFormat().lineHeight();
    view->undo();
    ASSERT_EQ(view->document(), original.data());
    EXPECT_EQ(view->document()->defaultFont(), font);
    EXPECT_EQ(view->document()->lastBlock().blockFormat().lineHeight(), lineHeight);
    EXPECT_EQ(view->lineNumberView()->lineIndices().size(), lines);
    view->setSelectedRange({0, 0});
    QTest::keyClicks(view.get(), "go");
    EXPECT_TRUE(view->string().startsWith(QStringLiteral("goline 0 ")));
    EXPECT_TRUE(documentHoldsString(*view));

    // Deleted again: the kept document is now the empty one; another note lets go
    // of it.
    view->selectAll();
    pressDelete(*view);
    const QPointer<QTextDocument> longOne = original.data();
    EXPECT_NE(view->document(), longOne.data());
    view->setNoteText(QStringLiteral("another note"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return longOne.isNull(); }, TestSupport::patienceMs))
        << "the long document was kept after another note was shown";
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("another note"));
}
