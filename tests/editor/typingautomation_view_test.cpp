/*
 * Drives a real NoteEditor with synthesized key presses and checks the typing automation end to
 * end: list continuation and ending on Return, bracket and quote pairing with step-over of the
 * closing mark, tab actions, list indenting, spelling out numbers, paste passing through
 * unchanged, change notices and full-screen dimming. Most tests use the fixture's view, which is
 * built after user defaults are reset and a one-entry tab-action file is written, so each key goes
 * through the editor's edit path and undo manager. Results are read back from the editor's string,
 * selection and undo action names.
 */
#include "editor/editordefaults.h"
#include "editor/editornotifications.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreeneditorsettings.h"
#include "editor/noteeditor.h"
#include "editor/tabactions.h"
#include "platform/delayedperform.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "platform/window/pasteboard.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The typing automation as the user meets it: keys through the editor's edit gate.
namespace {
// Counts text-changed notices instead of posting them, so a test can check how many its edits
// produced and when.
class TypingView : public NoteEditor
{
public:
    int notices = 0;
    void postTextChangedNotice() override { ++notices; }
};

class TypingAutomationViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults are reset and registered again before the view exists, so a setting one test
        // changes, such as pairing or dimming, does not carry into the next.
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        const QString path = TabActions::tabActionFilePath();
        QDir().mkpath(QFileInfo(path).path());
        // The single action maps "sig" to "Regards, {*}"; the Tab-action test expects the {*} to
        // come out as a selected mark point.
        TabActions::writeTabActions({{"sig", "Regards, {*}"}}, path);
        view = std::make_unique<TypingView>();
        view->resize(400, 300);
        // The view is set up, shown and focused so it takes keys as a user's window would.
        view->setUp();
        view->show();
        view->activateWindow();
        view->setFocus();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the view goes first, then its tab-action
        // file, then the defaults.
        view.reset();
        QFile::remove(TabActions::tabActionFilePath());
        UserDefaults::resetStandardForTesting();
    }
    void key(Qt::Key k) { QTest::keyClick(view.get(), k); }
    std::unique_ptr<TypingView> view;
};
} // namespace

TEST_F(TypingAutomationViewTest, ReturnContinuesAListAndUndoTakesItBack)
{
    QTest::keyClicks(view.get(), QStringLiteral("- item"));
    key(Qt::Key_Return);
    // Return copies the "- " marker onto the new line, and the caret lands at 9, the end of "-
    // item\n- " (6 + 1 + 2).
    EXPECT_EQ(view->string(), QStringLiteral("- item\n- "));
    EXPECT_EQ(view->selectedRange(), (EditRange{9, 0}));
    EXPECT_EQ(view->undoManager().undoActionName(), QStringLiteral("Text Change"));
    QTest::keyClicks(view.get(), QStringLiteral("next"));
    EXPECT_EQ(view->string(), QStringLiteral("- item\n- next"));
    // The first undo removes only "next" and the second removes the whole continuation, so the new
    // line and its marker form one step.
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("- item\n- "));
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("- item"));
}

TEST_F(TypingAutomationViewTest, ReturnOnAnEmptyItemEndsTheList)
{
    QTest::keyClicks(view.get(), QStringLiteral("- item"));
    key(Qt::Key_Return);
    // A second Return on the empty "- " item removes its marker instead of adding another, leaving
    // the caret at 8, the end of "- item\n\n".
    key(Qt::Key_Return);
    EXPECT_EQ(view->string(), QStringLiteral("- item\n\n"));
    EXPECT_EQ(view->selectedRange(), (EditRange{8, 0}));
    // One undo brings the empty item back, so ending the list is a single step.
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("- item\n- "));
}

TEST_F(TypingAutomationViewTest, TypedBracketPairsAndUndoRemovesThePair)
{
    QTest::keyClicks(view.get(), QStringLiteral("f "));
    // Left then Right leaves the caret at 2, but the round trip separates the pair's undo step
    // from typing "f "; in UndoAfterASteppedOverMark, with no caret move, the last undo clears
    // everything.
    QTest::keyClick(view.get(), Qt::Key_Left);
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClicks(view.get(), QStringLiteral("("));
    EXPECT_EQ(view->string(), QStringLiteral("f ()"));
    // The caret sits between the two marks, at 3.
    EXPECT_EQ(view->selectedRange(), (EditRange{3, 0}));
    QTest::keyClicks(view.get(), QStringLiteral("x"));
    EXPECT_EQ(view->string(), QStringLiteral("f (x)"));
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("f ()"));
    // The second undo removes both marks together.
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("f "));
    view->redo();
    EXPECT_EQ(view->string(), QStringLiteral("f ()"));
}

TEST_F(TypingAutomationViewTest, TabExpandsATabActionAndSelectsTheMarkPoint)
{
    QTest::keyClicks(view.get(), QStringLiteral("sig"));
    key(Qt::Key_Tab);
    EXPECT_EQ(view->string(), QStringLiteral("Regards, {* MarkPoint *}"));
    // "Regards, " is 9 characters and "{* MarkPoint *}" is 15, so the whole mark point is
    // selected, ready to be typed over.
    EXPECT_EQ(view->selectedRange(), (EditRange{9, 15}));
    EXPECT_EQ(view->undoManager().undoActionName(), QStringLiteral("Tab Action"));
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("sig"));
}

TEST_F(TypingAutomationViewTest, TabIndentsAnItemAndBackspaceOutdentsIt)
{
    QTest::keyClicks(view.get(), QStringLiteral("- "));
    key(Qt::Key_Tab);
    EXPECT_EQ(view->string(), QStringLiteral("\t- "));
    // Backspace right after the indented marker outdents the line instead of deleting a character;
    // with no indent left, the next Backspace deletes the space as usual.
    key(Qt::Key_Backspace);
    EXPECT_EQ(view->string(), QStringLiteral("- "));
    EXPECT_EQ(view->selectedRange(), (EditRange{2, 0}));
    key(Qt::Key_Backspace);
    EXPECT_EQ(view->string(), QStringLiteral("-"));
    // Two undos bring back the indented item: one for the deletion and one for the outdent.
    view->undo();
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("\t- "));
}

TEST_F(TypingAutomationViewTest, OneNoticePerEditAndGrammarResultsClearedOnce)
{
    int clears = 0;
    QObject observer;
    // Counts ClearLTResults notifications posted to the default center; the observer is removed at
    // the end so the lambda does not outlive clears.
    NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(ClearLTResults),
                                                    [&clears](const Notification &) { ++clears; });
    // Called before typing so the edits below meet refreshed results; the test expects them
    // cleared only once across all four edits.
    view->LTResultsRefreshed();
    // While this clock is alive, the delayed notices fire only as it is advanced, so the timings
    // below are exact.
    DelayedPerform::ManualClock clock;
    QTest::keyClicks(view.get(), QStringLiteral("- a"));
    key(Qt::Key_Return);
    // Each edit's notice comes 0.1 s after it; a second one of the same edit would
    // be due another 0.1 s on.
    clock.advance(99);
    EXPECT_EQ(view->notices, 0);
    clock.advance(1);
    // Three typed keys and one Return make four edits, so there are four notices at 100 ms.
    EXPECT_EQ(view->notices, 4);
    clock.advance(1000);
    EXPECT_EQ(clears, 1);
    // At 1100 ms there is still one clear and no repeated notice for any of the four edits.
    EXPECT_EQ(view->notices, 4);
    NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(TypingAutomationViewTest, TypingDimsTheTextAndLightsItAgainAfterThePause)
{
    // Dimming is the full-screen editor's.
    UserDefaults::standard().setBool(
        true, QString::fromLatin1(FullScreenEditorSettings::FULLSCREEN_HighlighLine_USE));
    // A 0.1 refresh time keeps the wait for the text to light up again short.
    UserDefaults::standard().setDouble(
        0.1, QString::fromLatin1(FullScreenEditorSettings::FULLSCREEN_HighlighLine_RefreshTime));
    FullScreenEditor dimmed;
    dimmed.resize(400, 300);
    dimmed.setUp();
    dimmed.show();
    dimmed.activateWindow();
    dimmed.setFocus();
    // Dimming must be on before typing, or the blur checks prove nothing.
    ASSERT_TRUE(dimmed.dimmingOn());
    QTest::keyClicks(&dimmed, QStringLiteral("a"));
    EXPECT_TRUE(dimmed.textBlurOn());
    // The blur lifts by itself after the pause, with no further keys, within the support patience.
    EXPECT_TRUE(
        QTest::qWaitFor([&dimmed] { return !dimmed.textBlurOn(); }, TestSupport::patienceMs));
}

TEST_F(TypingAutomationViewTest, PastedTextIsLetInUnchanged)
{
    QTest::keyClicks(view.get(), QStringLiteral("- a"));
    // The in-memory pasteboard keeps the test off the system clipboard; it is switched back off
    // before the check.
    Pasteboard::setInMemoryForTesting(true);
    Pasteboard::general().setText(QStringLiteral("(\n"));
    view->paste();
    Pasteboard::setInMemoryForTesting(false);
    // The "(" gets no partner and the newline does not continue the "- a" item.
    EXPECT_EQ(view->string(), QStringLiteral("- a(\n"));
}

TEST_F(TypingAutomationViewTest, TypingTheClosingMarkOfAPairStepsOverIt)
{
    struct Case
    {
        const char *typed;
        const char *expected;
    };
    // Each row is typed into an empty note, and the caret must end at strlen(typed), which equals
    // the character count because every row is ASCII; so stepping over a closing mark moves the
    // caret past it. "(x))" steps over only its first ")", and "x)" has no open pair, so its ")"
    // is inserted. In "(x]" the "]" does not close "(", so it goes in before the paired ")",
    // leaving the caret at 3.
    const Case cases[] = {
        {"[the docs]", "[the docs]"},
        {"(x)", "(x)"},
        {"{x}", "{x}"},
        {"\"x\"", "\"x\""},
        {"<b>", "<b>"},
        {"f(x)", "f(x)"},
        {"()", "()"},
        {"(x))", "(x))"},
        {"x)", "x)"},
        {"(a) (b)", "(a) (b)"},
        {"(x]", "(x])"},
    };
    for (const Case &c : cases) {
        // The note is cleared between rows, so one row's pairs cannot affect the next.
        view->setString(QString());
        QTest::keyClicks(view.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(view->string(), QString::fromUtf8(c.expected)) << c.typed;
        EXPECT_EQ(view->selectedRange(), (EditRange{qsizetype(strlen(c.typed)), 0})) << c.typed;
    }
}

TEST_F(TypingAutomationViewTest, UndoAfterASteppedOverMarkTakesBackOneStepAtATime)
{
    QTest::keyClicks(view.get(), QStringLiteral("f (x)y"));
    ASSERT_EQ(view->string(), QStringLiteral("f (x)y"));
    // Three undos take back "y", then "x", then "f " together with the pair, since the caret never
    // moved between them.
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("f (x)"));
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("f ()"));
    view->undo();
    EXPECT_EQ(view->string(), QString()) << "the pair joined the typing before it";
    view->redo();
    view->redo();
    view->redo();
    EXPECT_EQ(view->string(), QStringLiteral("f (x)y"));
    // A pair that came back by redo is not one the user is typing in.
    view->setSelectedRange({4, 0});
    // With the caret at 4, between "x" and ")", the mark is inserted, giving "f (x))y".
    QTest::keyClicks(view.get(), QStringLiteral(")"));
    EXPECT_EQ(view->string(), QStringLiteral("f (x))y"));
}

TEST_F(TypingAutomationViewTest, AClosingMarkIsTypedOnceThePairIsGoneOrLeft)
{
    // The closing mark deleted: typing it puts it back.
    QTest::keyClicks(view.get(), QStringLiteral("("));
    // Delete removes the paired ")", so the later ")" has nothing to step over.
    key(Qt::Key_Delete);
    QTest::keyClicks(view.get(), QStringLiteral("x)"));
    EXPECT_EQ(view->string(), QStringLiteral("(x)"));

    // The caret left the pair and came back: a second mark is what the user asked for.
    view->setString(QString());
    QTest::keyClicks(view.get(), QStringLiteral("(x"));
    // Right then Left leaves the pair and comes back to 2; the ")" typed there is inserted.
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    QTest::keyClicks(view.get(), QStringLiteral(")"));
    EXPECT_EQ(view->string(), QStringLiteral("(x))"));

    // A closing mark that was in the note before is never stepped over.
    view->setString(QStringLiteral("()"));
    // The caret is at 1, inside a "()" that setString put there rather than typing.
    view->setSelectedRange({1, 0});
    QTest::keyClicks(view.get(), QStringLiteral(")"));
    EXPECT_EQ(view->string(), QStringLiteral("())"));

    // The pair undone and the mark typed again.
    view->setString(QString());
    QTest::keyClicks(view.get(), QStringLiteral("["));
    // Undo removes the "[" together with its partner, so the "]" typed later is inserted.
    view->undo();
    QTest::keyClicks(view.get(), QStringLiteral("x]"));
    EXPECT_EQ(view->string(), QStringLiteral("x]"));
}

TEST_F(TypingAutomationViewTest, WithPairingOffEveryClosingMarkIsTyped)
{
    // With this default off, the "(" gets no partner and both ")" are inserted as typed.
    UserDefaults::standard().setBool(false, "TypographyAutoPairBraces");
    QTest::keyClicks(view.get(), QStringLiteral("(x))"));
    EXPECT_EQ(view->string(), QStringLiteral("(x))"));
}

// Tab after a number writes it out in the words of the user's locale, as the note
// should hold them: the C locale writes English, German has no soft hyphens.
TEST_F(TypingAutomationViewTest, TabAfterANumberWritesItOutInTheLocalesWords)
{
    // LC_ALL and LC_NUMERIC take precedence over LANG in POSIX locale lookup, so they are saved
    // and unset to let each row's LANG decide; the loop at the end restores the saved values or
    // unsets them again.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> saved;
    for (const char *name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qunsetenv(name);
    }
    struct Case
    {
        const char *lang;
        QString words;
    };
    const Case cases[] = {
        {"C.UTF-8", "x forty-two"}, {"POSIX", "x forty-two"}, {"de_DE.UTF-8", "x zweiundvierzig"}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.lang);
        qputenv("LANG", row.lang);
        view->setString(QString());
        QTest::keyClicks(view.get(), QStringLiteral("x 42"));
        key(Qt::Key_Tab);
        EXPECT_EQ(view->string(), row.words);
        // One undo takes the spelled-out words back to "x 42".
        view->undo();
        EXPECT_EQ(view->string(), QStringLiteral("x 42"));
    }
    for (const auto &[name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}
