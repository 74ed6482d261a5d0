// A long edit made in place (a paste of a long text, the removal of a long part of
// the text) goes into the document a piece at a time, the window's events running
// between pieces: the text, the note a save writes, the selection and the history
// must come out exactly as from the edit made at once, and whatever runs between
// two pieces (a timer, a save) must find the edit whole.

#include "editor/batchreplaceengine.h"
#include "editor/editorview.h"
#include "editor/lineendings.h"
#include "longtexteditfixture.h"
#include "support/testsupport.h"

#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Long lines and short ones, CR LF line ends, a paragraph separator, a line
// separator and characters outside the basic plane.
QString noteForLongEdits()
{
    QString text;
    for (int i = 0; text.size() < 3 * LongTextEditing::longEditLength; ++i)
        text += QStringLiteral("line %1 of a note \U0001F600,\twith words\r\n").arg(i);
    return text + QStringLiteral("after\u2029para\u2028graph end");
}

// What is pasted: a line longer than a piece with a character of two halves where
// the piece would end, then many short lines.
QString textPastedInPieces()
{
    QString text(32 * 1024 - 1, QLatin1Char('a'));
    text += QStringLiteral("\U0001F600");
    text += QString(40000, QLatin1Char('b'));
    for (int i = 0; text.size() < 2 * LongTextEditing::longEditLength; ++i)
        text += QStringLiteral("\npasted %1 \U0001F4DD").arg(i);
    return text;
}

class EditorViewLongEditsTest : public LongTextEditFixture
{
protected:
    // `inPieces`: the window's events run after every piece.
    static std::unique_ptr<EditorView> makeView(bool inPieces)
    {
        auto view = std::make_unique<EditorView>();
        view->resize(400, 300);
        view->show();
        view->setUp();
        view->longText().setLongEditsInPieces(inPieces);
        view->longText().setPieceTurnForTesting(0);
        view->setNoteText(noteForLongEdits());
        return view;
    }
};

// Two long texts compared: where they part, not the whole of them.
::testing::AssertionResult sameText(const QString &actual, const QString &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ": \"" << actual.mid(at, 40).toStdString() << "\" where \""
           << expected.mid(at, 40).toStdString() << "\" was expected";
}

void pasteAt(EditorView &view, qsizetype at, const QString &text)
{
    view.setSelectedRange({at, 0});
    view.performUserEdit(view.selectedRange(), text, false);
}

} // namespace

// Each sequence runs in a view editing in place and in one putting long edits in
// piece by piece: after every step both hold the same text (in the copy and in the
// document), the same note for a save, the same selection and the same history.
TEST_F(EditorViewLongEditsTest, PiecesGiveWhatTheEditAtOnceGives)
{
    const Step pasteAtStart{"paste at the start",
                            [](EditorView &v) { pasteAt(v, 0, textPastedInPieces()); }};
    const Step pasteInMiddle{"paste in the middle", [](EditorView &v) {
                                 pasteAt(v, v.string().size() / 2 + 3, textPastedInPieces());
                             }};
    const Step pasteAtEnd{"paste at the end", [](EditorView &v) {
                              pasteAt(v, v.string().size(), textPastedInPieces());
                          }};
    const Step replaceLongPart{
        "a long part replaced by a long text with CR LF", [](EditorView &v) {
            v.performUserEdit(
                {1000, LongTextEditing::longEditLength + 77},
                textPastedInPieces().replace(QStringLiteral("\n"), QStringLiteral("\r\n")) +
                    QStringLiteral("\u2029end"),
                false);
        }};
    // Long enough to be removed in more than one piece, the first of which would
    // end between the two halves of a character.
    const Step removeLongPart{
        "a long part removed", [](EditorView &v) {
            const qsizetype low = v.string().indexOf(QStringLiteral("\U0001F600"), 1000) + 1;
            v.setSelectedRange({5, low + LongTextEditing::removedPerPiece - 5});
            QTest::keyClick(&v, Qt::Key_Delete);
        }};
    // Thousands of short ranges, some of whose replacements hold line ends (a
    // carriage return among them), some nothing.
    const Step rewriteMany{
        "many ranges rewritten", [](EditorView &v) {
            v.undoCustomRewrite(BatchReplaceEngine::rewriteAll(
                v.string(), {{QStringLiteral("line"), QStringLiteral("L\r\nI")},
                             {QStringLiteral("note"), QString()},
                             {QStringLiteral("a n"), QStringLiteral("\u2029")}}));
        }};
    const Step undo{"undo", [](EditorView &v) { v.undo(); }};
    const Step redo{"redo", [](EditorView &v) { v.redo(); }};
    const Step type{"type", [](EditorView &v) { QTest::keyClicks(&v, "typed"); }};
    const QList<QList<Step>> sequences = {
        {pasteAtStart, type, undo, undo, redo, redo},
        {pasteInMiddle, undo, redo, type, undo, undo},
        {pasteAtEnd, pasteAtEnd, undo, undo, redo},
        {replaceLongPart, type, undo, undo, redo},
        {pasteAtEnd, pasteAtEnd, removeLongPart, undo, redo, type, undo, undo},
        {rewriteMany, type, undo, undo, redo, redo},
        {pasteInMiddle, rewriteMany, undo, redo, type, undo, undo, undo},
    };
    for (int s = 0; s < sequences.size(); ++s) {
        SCOPED_TRACE(s);
        auto atOnce = makeView(false);
        auto inPieces = makeView(true);
        int turns = 0;
        inPieces->longText().setBetweenPiecesForTesting([&turns] { ++turns; });
        for (const Step &step : sequences.at(s)) {
            SCOPED_TRACE(step.name);
            step.act(*atOnce);
            step.act(*inPieces);
            ASSERT_TRUE(sameText(inPieces->string(), atOnce->string()));
            EXPECT_TRUE(documentHoldsString(*inPieces));
            EXPECT_TRUE(documentHoldsString(*atOnce));
            EXPECT_TRUE(sameText(inPieces->noteText(), atOnce->noteText()));
            EXPECT_EQ(inPieces->selectedRange().location, atOnce->selectedRange().location);
            EXPECT_EQ(inPieces->selectedRange().length, atOnce->selectedRange().length);
            EXPECT_EQ(inPieces->undoManager().canUndo(), atOnce->undoManager().canUndo());
            EXPECT_EQ(inPieces->undoManager().canRedo(), atOnce->undoManager().canRedo());
            EXPECT_EQ(inPieces->document()->blockCount(), atOnce->document()->blockCount());
        }
        // The long edits did go in pieces, with the events run between them.
        EXPECT_GE(turns, 4);
    }
}

// The worst timing: a timer that fires between two pieces reads the note (a save)
// and types (an edit of its own). The save gets the whole edit, the timer's edit
// lands after the pasted text, where the caret is once it is whole, and Undo takes
// back the two one by one.
TEST_F(EditorViewLongEditsTest, WhatRunsBetweenThePiecesFindsTheEditWhole)
{
    auto view = makeView(true);
    // The view's text has line feeds for the note's CR LF.
    const QString note = LineEndings::toLineFeeds(noteForLongEdits());
    const QString pasted = textPastedInPieces();
    const qsizetype at = 100;
    const QString whole = note.left(at) + pasted + note.mid(at);
    QString saved;
    qsizetype caretThen = -1;
    int turns = 0;
    int timersRun = 0;
    view->longText().setBetweenPiecesForTesting([&] {
        if (++turns != 2)
            return;
        // Posted here, run by the events between this piece and the next.
        QTimer::singleShot(0, view.get(), [&] {
            ++timersRun;
            saved = LineEndings::toLineFeeds(view->noteText());
            caretThen = view->selectedRange().location;
            view->performUserEdit({caretThen, 0}, QStringLiteral("T"), true);
        });
    });
    pasteAt(*view, at, LineEndings::toLineFeeds(pasted));
    ASSERT_EQ(timersRun, 1) << "the timer did not run between two pieces";
    EXPECT_EQ(turns, 2) << "the edit went on in pieces once it had been made whole";
    EXPECT_TRUE(sameText(saved, whole)) << "the save between two pieces wrote a text half made";
    EXPECT_EQ(caretThen, at + pasted.size());
    EXPECT_TRUE(sameText(view->string(),
                         whole.left(at + pasted.size()) + u'T' + whole.mid(at + pasted.size())));
    EXPECT_TRUE(documentHoldsString(*view));
    view->undo();
    EXPECT_TRUE(sameText(view->string(), whole));
    view->undo();
    EXPECT_TRUE(sameText(view->string(), note));
    EXPECT_TRUE(sameText(view->noteText(), noteForLongEdits()));
    EXPECT_TRUE(documentHoldsString(*view));
}

// What runs between two pieces lets go of the view, or of the window it is in
// (deleteLater()): the view goes once its edit is whole and the calls that made it
// have returned, not under them.
TEST_F(EditorViewLongEditsTest, AViewClosedBetweenThePiecesGoesAfterTheEdit)
{
    for (const bool inAWindow : {false, true}) {
        SCOPED_TRACE(inAWindow ? "its window closed" : "the view let go of");
        EditorView *view = makeView(true).release();
        QObject *closed = view;
        if (inAWindow) {
            auto *window = new QWidget;
            view->setParent(window);
            window->show();
            closed = window;
        }
        const QPointer<EditorView> alive(view);
        const QString note = LineEndings::toLineFeeds(noteForLongEdits());
        const QString pasted = textPastedInPieces();
        int turns = 0;
        view->longText().setBetweenPiecesForTesting([&] {
            if (++turns == 1)
                QTimer::singleShot(0, closed, [closed] { closed->deleteLater(); });
        });
        pasteAt(*view, 0, pasted);
        ASSERT_FALSE(alive.isNull()) << "the view went in the middle of its edit";
        EXPECT_GT(turns, 1);
        EXPECT_TRUE(sameText(view->string(), pasted + note));
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, TestSupport::patienceMs));
    }
}
