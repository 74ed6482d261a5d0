// Opening a long note: the text is put into a document of its own away from the
// window's thread while the view shows its first screenful.

#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "editor/markerlinenumberview.h"
#include "editor/spellinghighlighter.h"
#include "platform/userdefaults.h"

#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class OpeningView : public EditorView
{
public:
    int notices = 0;
    void postTextChangedNotice() override { ++notices; }
};

// Lines of prose, `lines` of them, each numbered so that a text cut anywhere shows.
QString longNote(int lines, const QString &lineEnd = QStringLiteral("\n"))
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1 of a long note, with words tehm to check").arg(i) + lineEnd;
    return text;
}

class EditorViewOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Builds held at the gate each keep a pool thread; on a machine with two
        // cores the pool would have none left for the work the test waits for.
        QThreadPool::globalInstance()->setMaxThreadCount(
            std::max(QThreadPool::globalInstance()->maxThreadCount(), 8));
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
    }
    void TearDown() override
    {
        TestSupport::finishBackgroundWork();
        UserDefaults::resetStandardForTesting();
    }
    std::unique_ptr<OpeningView> makeView()
    {
        auto view = std::make_unique<OpeningView>();
        view->resize(400, 300);
        view->show();
        view->setUp();
        // Texts of a few thousand lines are opened as the longest notes are.
        view->longText().setBackgroundOpeningLengthForTesting(1000);
        return view;
    }
};

} // namespace

TEST_F(EditorViewOpeningTest, ALongNoteShowsItsFirstScreenfulThenTheWholeText)
{
    auto view = makeView();
    const QString first = QStringLiteral("first\r\n");
    // CR LF line ends, a paragraph separator and a line separator past the first
    // screenful: each must be what it was once the whole text is in.
    const QString note = first + longNote(3000, QStringLiteral("\r\n")) +
                         QStringLiteral("after\u2029para\u2028graph end");
    const QString lines = QString(note).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int readies = 0;
    view->openNoteText(note, 5000, [&] {
        ++readies;
        EXPECT_EQ(view->string(), lines) << "the whole text is in when ready runs";
    });
    ASSERT_TRUE(view->isOpening());
    EXPECT_EQ(readies, 0);
    EXPECT_TRUE(view->isReadOnly());
    // The first screenful, cut at a line end, and the whole note for a save meanwhile.
    EXPECT_TRUE(lines.startsWith(view->string()));
    EXPECT_GT(view->string().size(), 32 * 1024);
    EXPECT_LE(view->string().size(), 64 * 1024);
    EXPECT_FALSE(view->string().endsWith(QLatin1Char('\n')));
    EXPECT_EQ(view->noteText(), note);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isOpening(); }, 10000));
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(view->string(), lines);
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_EQ(view->selectedRange().location, 5000);
    EXPECT_EQ(view->selectedRange().length, 0);
    EXPECT_FALSE(view->undoManager().canUndo());
    EXPECT_EQ(view->noteText(), note);
    EXPECT_EQ(view->notices, 0);
    // The separators: U+2029 is a block break of its own kind, U+2028 no break.
    const QTextBlock para = view->document()->lastBlock();
    EXPECT_EQ(para.text(), QStringLiteral("para\u2028graph end"));
    view->setSelectedRange({lines.size(), 0});
    QTest::keyClick(view.get(), Qt::Key_X);
    EXPECT_EQ(view->string(), lines + QLatin1Char('x'));
    // Edited, the note keeps its CR LF line ends.
    EXPECT_EQ(view->noteText(), note + QLatin1Char('x'));
}

TEST_F(EditorViewOpeningTest, TheWholeTextKeepsTheRulerTheSpellingAndTheSettings)
{
    auto view = makeView();
    UserDefaults::standard().setBool(true, QStringLiteral("EditorShowLineGutters"));
    view->setTextViewLayout();
    const QString note = longNote(4000);
    view->openNoteText(note, 0, {});
    // A setting changed while the text is built reaches the whole text too.
    UserDefaults::standard().setInteger(22, QStringLiteral("TextViewFontSize"));
    view->setTextViewLayout();
    const QFont font = view->document()->defaultFont();
    view->finishOpening();
    ASSERT_FALSE(view->isOpening());
    EXPECT_EQ(view->document()->defaultFont(), font);
    ASSERT_NE(view->lineNumberView(), nullptr);
    EXPECT_EQ(view->lineNumberView()->lineIndices().size(), 4001);
    // The spelling is checked on the new document, for the lines on screen.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return SpellingHighlighter::isChecked(view->document()->firstBlock()); },
        TestSupport::patienceMs));
    EXPECT_FALSE(SpellingHighlighter::isChecked(view->document()->findBlockByNumber(3900)));
    // Typing lays out the new document.
    QTest::keyClick(view.get(), Qt::Key_A);
    EXPECT_EQ(view->string(), QLatin1Char('a') + note);
    EXPECT_TRUE(view->undoManager().canUndo());
}

TEST_F(EditorViewOpeningTest, ALongTextLeftGoesAPieceAtATimeAndTheNextKeepsEverything)
{
    struct Case
    {
        const char *what;
        std::function<void(OpeningView &)> leave;
        QString shown; // the text shown afterwards
    };
    const QString next = longNote(3000).replace(QStringLiteral("line"), QStringLiteral("row"));
    const Case cases[] = {
        {"a short note", [](OpeningView &v) { v.setNoteText(QStringLiteral("short\n")); },
         QStringLiteral("short\n")},
        {"another long note",
         [&next](OpeningView &v) {
             v.openNoteText(next, 0, {});
             v.finishOpening();
         },
         next},
        {"a note being read", [](OpeningView &v) { v.awaitNoteText(); }, QString()},
        {"no note", [](OpeningView &v) { v.showPlaceholder(QStringLiteral("None")); },
         QStringLiteral("None")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto view = makeView();
        UserDefaults::standard().setBool(true, QStringLiteral("EditorShowLineGutters"));
        UserDefaults::standard().setInteger(22, QStringLiteral("TextViewFontSize"));
        view->setTextViewLayout();
        const QFont font = view->document()->defaultFont();
        view->openNoteText(longNote(8000), 0, {});
        view->finishOpening();
        const QPointer<QTextDocument> former = view->document();
        // Whoever followed the text (a view of another window) hears of nothing
        // going: it keeps what it had.
        QSignalSpy followed(former.data(), &QTextDocument::contentsChange);
        c.leave(*view);
        EXPECT_NE(view->document(), former.data());
        EXPECT_EQ(view->string(), c.shown);
        EXPECT_EQ(view->document()->defaultFont(), font);
        ASSERT_NE(view->lineNumberView(), nullptr);
        EXPECT_EQ(view->lineNumberView()->lineIndices().size(), view->document()->blockCount());
        if (c.shown.isEmpty() || c.shown == QStringLiteral("None")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return former.isNull(); }, TestSupport::patienceMs));
            EXPECT_EQ(followed.count(), 0);
            continue;
        }
        // The text shown is checked for spelling and takes keys while the other goes.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return SpellingHighlighter::isChecked(view->document()->firstBlock()); },
            TestSupport::patienceMs));
        view->setReadOnly(false);
        QTest::keyClick(view.get(), Qt::Key_A);
        EXPECT_EQ(view->string(), QLatin1Char('a') + c.shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return former.isNull(); }, TestSupport::patienceMs));
        EXPECT_EQ(followed.count(), 0);
        EXPECT_EQ(view->string(), QLatin1Char('a') + c.shown);
        EXPECT_TRUE(view->undoManager().canUndo());
    }
}

TEST_F(EditorViewOpeningTest, TheNewestTextWinsAndAStaleBuildIsNeverShown)
{
    auto view = makeView();
    const QString a = QStringLiteral("A ") + longNote(3000);
    const QString b = QStringLiteral("B ") + longNote(2500);
    struct Case
    {
        const char *what;
        std::function<void()> overtake;
        QString shown;
    };
    const Case cases[] = {
        {"a longer note", [&] { view->openNoteText(b, 0, {}); }, b},
        {"a short note", [&] { view->openNoteText(QStringLiteral("short"), 0, {}); },
         QStringLiteral("short")},
        {"a note set at once", [&] { view->setNoteText(QStringLiteral("set")); },
         QStringLiteral("set")},
        {"the placeholder", [&] { view->showPlaceholder(QStringLiteral("No note")); },
         QStringLiteral("No note")},
    };
    for (const Case &step : cases) {
        SCOPED_TRACE(step.what);
        view->setNoteText(QString());
        view->setReadOnly(false);
        {
            // The build of A is held until B has taken its place.
            WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
            bool readyA = false;
            view->openNoteText(a, 0, [&] { readyA = true; });
            ASSERT_TRUE(gate.arrived());
            step.overtake();
            gate.open(2);
            ASSERT_TRUE(TestSupport::finishBackgroundWork());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isOpening(); }, 10000));
            QApplication::processEvents();
            EXPECT_FALSE(readyA);
        }
        EXPECT_EQ(view->string(), step.shown);
        EXPECT_EQ(view->isReadOnly(), view->showsPlaceholder());
    }
}

TEST_F(EditorViewOpeningTest, KeysTypedMeanwhileGoIntoTheWholeTextInOrder)
{
    auto view = makeView();
    view->setFocus();
    const QString note = longNote(3000);
    {
        WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
        view->openNoteText(note, 0, {});
        ASSERT_TRUE(gate.arrived());
        // A click places the caret in the first screenful at once.
        QTextCursor second(view->document());
        second.setPosition(1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(second).center());
        ASSERT_EQ(view->selectedRange().location, 1);
        QTest::keyClicks(view.get(), QStringLiteral("xy"));
        // Once a key waits, every key after it waits with it.
        QTest::keyClick(view.get(), Qt::Key_Left);
        QTest::keyClick(view.get(), Qt::Key_Z);
        EXPECT_EQ(view->string(), note.left(view->string().size()));
        EXPECT_EQ(view->selectedRange().location, 1);
        gate.open();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isOpening(); }, 10000));
    // The caret the user moved stays, and the keys go in after the whole text.
    EXPECT_EQ(view->string(), note.left(1) + QStringLiteral("xzy") + note.mid(1));
    EXPECT_EQ(view->selectedRange().location, 3);
    // They are edits like any other: announced, and undone as typing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->notices > 0; }, TestSupport::patienceMs));
    while (view->undoManager().canUndo())
        view->undo();
    EXPECT_EQ(view->string(), note);
}

TEST_F(EditorViewOpeningTest, EditsOtherThanKeysAreRefusedAudiblyUntilTheTextIsIn)
{
    auto view = makeView();
    const QString note = longNote(3000);
    WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
    view->openNoteText(note, 0, {});
    ASSERT_TRUE(gate.arrived());
    const int beeps = view->beeps();
    EXPECT_FALSE(view->performUserEdit({0, 0}, QStringLiteral("pasted"), false));
    EXPECT_EQ(view->beeps(), beeps + 1);
    EXPECT_EQ(view->noteText(), note);
    gate.open();
    view->finishOpening();
    EXPECT_EQ(view->string(), note);
    EXPECT_TRUE(view->performUserEdit({0, 0}, QStringLiteral("pasted"), false));
}

TEST_F(EditorViewOpeningTest, FinishingWaitsForTheBuildAndAShortNoteOpensAtOnce)
{
    auto view = makeView();
    const QString note = longNote(3000);
    bool ready = false;
    view->openNoteText(note, 20, [&] { ready = true; });
    view->finishOpening();
    EXPECT_TRUE(ready);
    EXPECT_FALSE(view->isOpening());
    EXPECT_EQ(view->string(), note);
    EXPECT_EQ(view->selectedRange().location, 20);
    // Under the length, the whole text is in before the call returns.
    ready = false;
    view->openNoteText(QStringLiteral("short\r\nnote"), 3, [&] { ready = true; });
    EXPECT_TRUE(ready);
    EXPECT_FALSE(view->isOpening());
    EXPECT_EQ(view->string(), QStringLiteral("short\nnote"));
    EXPECT_EQ(view->noteText(), QStringLiteral("short\r\nnote"));
    EXPECT_EQ(view->selectedRange().location, 3);
}

TEST_F(EditorViewOpeningTest, AViewClosedWhileItsTextIsBuiltLeavesNothingBehind)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "build held, then let go as the view closes" : "build running");
        auto view = makeView();
        std::unique_ptr<WriteGate> gate;
        if (held)
            gate = std::make_unique<WriteGate>(LongTextEditing::setBeforeBuildForTesting);
        bool ready = false;
        view->openNoteText(longNote(20000), 0, [&] { ready = true; });
        if (gate) {
            ASSERT_TRUE(gate->arrived());
            gate->open();
        }
        view.reset();
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        QApplication::processEvents();
        EXPECT_FALSE(ready);
    }
}

// Texts at the edges of what opening meets: the first screenful is cut at a line end
// near the end of its first 64 KiB, so a text with none there (one endless line, or a
// short line before one), with line ends of another kind, or at the very length from
// which texts are opened in the background, must still show enough of its start at
// once to fill the window, never the whole of a long line, and the whole of itself
// once it is in.
TEST_F(EditorViewOpeningTest, OddTextsShowAStartOfThemselvesThenTheWholeText)
{
    constexpr qsizetype threshold = LongTextEditing::defaultBackgroundOpeningLength;
    constexpr qsizetype screenful = 64 * 1024;
    // Words without a line end, `size` characters of them.
    const auto oneLine = [](qsizetype size) {
        return QStringLiteral("words on one endless line ").repeated(int(size / 26 + 1)).left(size);
    };
    // Lines numbered so that a cut anywhere shows, each ended by `lineEnd`, up to `size`.
    const auto lines = [](qsizetype size, const QString &lineEnd) {
        QString text;
        for (int i = 0; text.size() < size; ++i)
            text += QStringLiteral("line %1 of a long note").arg(i) + lineEnd;
        return text.left(size);
    };
    struct Case
    {
        const char *what;
        QString note;
        bool inTheBackground;
    };
    const Case cases[] = {
        {"one line of 512 Ki characters and more", oneLine(threshold + 4096), true},
        {"one line longer than a screenful, a surrogate pair across the cut",
         QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(int(threshold / 2)), true},
        {"empty", QString(), false},
        {"exactly the length from which notes open in the background",
         lines(threshold, QStringLiteral("\n")), true},
        {"one character less", lines(threshold - 1, QStringLiteral("\n")), false},
        {"only paragraph separators", lines(threshold + 100, QStringLiteral("\u2029")), true},
        {"only CR line ends", lines(threshold + 100, QStringLiteral("\r")), true},
        {"one line end, at the start", QStringLiteral("\n") + oneLine(threshold), true},
        {"one CR LF, at the start", QStringLiteral("\r\n") + oneLine(threshold), true},
        {"a title line, then one line of 512 Ki characters",
         QStringLiteral("Title\r\n") + oneLine(threshold), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto view = makeView();
        view->longText().setBackgroundOpeningLengthForTesting(threshold);
        QString whole = c.note;
        whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        whole.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        int readies = 0;
        view->openNoteText(c.note, 0, [&] { ++readies; });
        EXPECT_EQ(view->isOpening(), c.inTheBackground);
        if (view->isOpening()) {
            EXPECT_EQ(readies, 0);
            // A start of the text, enough to fill the window, never the whole of a
            // long line.
            const QString first = view->string();
            EXPECT_TRUE(whole.startsWith(first));
            EXPECT_GT(first.size(), screenful / 2);
            EXPECT_LE(first.size(), screenful);
            EXPECT_FALSE(first.back().isHighSurrogate());
            EXPECT_EQ(view->noteText(), c.note);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !view->isOpening(); }, TestSupport::patienceMs));
        }
        EXPECT_EQ(readies, 1);
        EXPECT_EQ(view->string(), whole);
        EXPECT_EQ(view->noteText(), c.note);
        EXPECT_FALSE(view->isReadOnly());
        EXPECT_EQ(view->selectedRange().location, 0);
        // Typed at the end, the note keeps its line ends.
        view->setSelectedRange({whole.size(), 0});
        QTest::keyClick(view.get(), Qt::Key_X);
        EXPECT_EQ(view->noteText(), c.note + QLatin1Char('x'));
    }
}

TEST_F(EditorViewOpeningTest, TheWholeTextWrapsAtTheViewsWidthAsItChanges)
{
    auto view = makeView();
    // Long lines, each wrapping over several rows.
    QString note;
    for (int i = 0; i < 400; ++i)
        note += QStringLiteral("paragraph %1 ").arg(i) +
                QStringLiteral("words to wrap ").repeated(20) + QLatin1Char('\n');
    view->openNoteText(note, 0, {});
    view->finishOpening();
    ASSERT_FALSE(view->isOpening());
    const auto rowsOfFirstBlock = [&] {
        QApplication::processEvents();
        view->viewport()->repaint();
        const QTextBlock block = view->document()->firstBlock();
        return block.layout() ? block.layout()->lineCount() : 0;
    };
    const auto widestRow = [&] {
        const QTextLayout *layout = view->document()->firstBlock().layout();
        qreal widest = 0;
        for (int i = 0; i < layout->lineCount(); ++i)
            widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
        return widest;
    };
    const int rows = rowsOfFirstBlock();
    EXPECT_GT(rows, 1);
    EXPECT_LE(widestRow(), view->viewport()->width());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // Narrower: more rows, each within the view; wider again: as many as before.
    view->resize(250, 300);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsOfFirstBlock() > rows; }, TestSupport::patienceMs));
    EXPECT_LE(widestRow(), view->viewport()->width());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    view->resize(400, 300);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsOfFirstBlock() == rows; }, TestSupport::patienceMs));
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // The scroll range follows the rows laid out: the end of the text can be reached.
    view->setSelectedRange({note.size(), 0});
    view->ensureCursorVisible();
    QApplication::processEvents();
    EXPECT_EQ(view->cursorForPosition(view->cursorRect().center()).position(), note.size());
}

TEST_F(EditorViewOpeningTest, ABuildLeavesItsPlaceInThePoolToOtherWork)
{
    // Qt spreads the fills of a paint over the same pool and waits for them: with a
    // pool of one thread, a running build must not keep them waiting.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    auto view = makeView();
    // Hidden, the view paints nothing: a build that kept its place would show here as
    // the job below never running, rather than as this thread waiting in a paint.
    view->hide();
    std::atomic<bool> ran = false;
    {
        WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
        pool->setMaxThreadCount(1);
        view->openNoteText(longNote(3000), 0, {});
        ASSERT_TRUE(gate.arrived());
        pool->start([&ran] { ran = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, TestSupport::patienceMs));
        EXPECT_TRUE(view->isOpening());
        gate.open();
    }
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isOpening(); }, 10000));
    EXPECT_EQ(view->string(), longNote(3000));
    // The place is taken back: the pool runs as many threads as before.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pool->activeThreadCount() == 0; }, TestSupport::patienceMs));
}
