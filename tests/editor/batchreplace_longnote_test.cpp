// Replace All in a long note: the replacements are found away from the window's
// thread and go into the document a piece at a time, as a long paste does. Held at
// the worst moments (the search on the pool, the turns between two pieces), what is
// typed or edited meanwhile is neither lost nor mixed into the replacement, nobody
// reads a text half replaced, and one Undo gives back the text as it was.

#include "editor/batchreplacepanel.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "longtexteditfixture.h"
#include "platform/userdefaults.h"
#include "support/library/writegate.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Longer than the panel searches on the window's thread, with a hit of the first
// rule about every 30 characters, characters of two halves and paragraph breaks.
QString longNote()
{
    QString text;
    for (int i = 0; text.size() < 2 * BatchReplaceController::defaultBackgroundSearchLength; ++i)
        text += u"line %1: the cat \U0001F600 sat on the mat.%2"_s.arg(i).arg(
            i % 50 == 49 ? u"\u2029"_s : u"\n"_s);
    return text;
}

// What the rules give, made the plain way: each rule in turn replaces all its hits.
QString replacedAsTheRulesSay(QString text)
{
    return text.replace(u"the"_s, u"THE\u00B7"_s).replace(u"cat"_s, u"c"_s);
}

class BatchReplaceLongNoteTest : public LongTextEditFixture
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<NoteEditor> view;
    std::unique_ptr<BatchReplacePanel> panel;
    const QString note = longNote();

    void SetUp() override
    {
        LongTextEditFixture::SetUp();
        defaults = std::make_unique<UserDefaults>(dir.filePath(u"defaults.json"_s));
        defaults->setObject(
            QVariantList{QVariantMap{{"search", "the"}, {"replace", u"THE\u00B7"_s}},
                         QVariantMap{{"search", "cat"}, {"replace", "c"}}},
            QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
        view = std::make_unique<NoteEditor>();
        view->resize(400, 300);
        view->show();
        view->setUp();
        view->longText().setLongEditsInPieces(true);
        view->longText().setPieceTurnForTesting(0);
        view->setString(note);
        panel = std::make_unique<BatchReplacePanel>(*defaults);
        panel->setTextView(view.get());
    }
    void TearDown() override
    {
        panel.reset();
        view.reset();
        LongTextEditFixture::TearDown();
    }
};

// Keys typed between two pieces: the edit is whole first, in the text and in the
// note a save writes, and the keys follow it at the caret, in order; Undo takes
// back the keys, then the whole replacement in one step, and Redo brings it back.
TEST_F(BatchReplaceLongNoteTest, KeysTypedBetweenThePiecesComeAfterTheReplacement)
{
    const QString replaced = replacedAsTheRulesSay(note);
    ASSERT_NE(replaced, note);
    // The caret at the start of a line far into the note: the replacements before it
    // move it along.
    const QString line = u"line 9000: "_s;
    ASSERT_GE(note.indexOf(line), BatchReplaceController::defaultBackgroundSearchLength);
    view->setSelectedRange({note.indexOf(line), 0});
    const qsizetype caretAfter = replaced.indexOf(line);

    WriteGate gate(&BatchReplaceController::setBeforeRewriteForTesting);
    // The window's thread turns three times while the replacements are being found.
    TurnsBeforeTheWrite turnsWhileFound(gate);
    int turns = 0;
    QString readBetween;
    view->longText().setBetweenPiecesForTesting([&] {
        if (++turns != 2)
            return;
        readBetween = view->noteText();
        QTest::keyClicks(view.get(), "xy");
    });
    EXPECT_TRUE(panel->replacer().replaceAll());

    EXPECT_GE(turnsWhileFound.ticks(), 3)
        << "the window's thread was held while the hits were found";
    EXPECT_EQ(turns, 2) << "the edit did not go in pieces, or went on once it was whole";
    EXPECT_TRUE(readBetween == replaced) << "a text half replaced was read between two pieces";
    const QString typed = replaced.left(caretAfter) + u"xy"_s + replaced.mid(caretAfter);
    EXPECT_TRUE(view->string() == typed);
    EXPECT_EQ(view->selectedRange(), (EditRange{caretAfter + 2, 0}));
    EXPECT_TRUE(documentHoldsString(*view));

    view->undo();
    EXPECT_TRUE(view->string() == replaced);
    EXPECT_EQ(view->undoManager().undoActionName(), u"Batch Replace"_s);
    view->undo();
    EXPECT_TRUE(view->string() == note) << "one Undo did not give back the text as it was";
    EXPECT_TRUE(documentHoldsString(*view));
    EXPECT_FALSE(view->undoManager().canUndo());
    view->redo();
    EXPECT_TRUE(view->string() == replaced);
    EXPECT_TRUE(documentHoldsString(*view));
}

// An edit made while the replacements are being found on the pool (a timer's: the
// file read again, a command): it is kept, and the replacements are those of the
// text as it is once they are made.
TEST_F(BatchReplaceLongNoteTest, AnEditMadeWhileTheHitsAreFoundIsKept)
{
    WriteGate gate(&BatchReplaceController::setBeforeRewriteForTesting);
    bool edited = false;
    TurnsBeforeTheWrite turnsWhileFound(gate, [&](int tick) {
        if (tick == 1)
            edited = view->performUserEdit({0, 0}, u"the cat: "_s, false);
    });
    EXPECT_TRUE(panel->replacer().replaceAll());
    ASSERT_TRUE(edited);

    EXPECT_TRUE(view->string() == replacedAsTheRulesSay(u"the cat: "_s + note));
    EXPECT_TRUE(documentHoldsString(*view));
    view->undo();
    EXPECT_TRUE(view->string() == u"the cat: "_s + note);
    view->undo();
    EXPECT_TRUE(view->string() == note);
}

// The panel's window closed (deleteLater()) by what runs while the replacements are
// found: it goes once Replace All has returned, not under it, and the replacement
// is made all the same.
TEST_F(BatchReplaceLongNoteTest, APanelClosedWhileTheHitsAreFoundGoesAfterReplaceAll)
{
    auto *window = new QWidget;
    auto *inWindow = new BatchReplacePanel(*defaults, window);
    inWindow->setTextView(view.get());
    const QPointer<QWidget> alive(window);
    WriteGate gate(&BatchReplaceController::setBeforeRewriteForTesting);
    TurnsBeforeTheWrite turnsWhileFound(gate, [&](int tick) {
        if (tick == 1)
            window->deleteLater();
    });
    EXPECT_TRUE(inWindow->replacer().replaceAll());
    ASSERT_FALSE(alive.isNull()) << "the panel went while its Replace All ran";
    EXPECT_TRUE(view->string() == replacedAsTheRulesSay(note));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, TestSupport::patienceMs));
    view->undo();
    EXPECT_TRUE(view->string() == note);
}

} // namespace
