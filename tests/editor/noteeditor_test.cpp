/*
 * Drives a NoteEditor through keys and commands to check its completion list, its undoable context
 * actions, the Remove Markup and Copy as HTML commands that run a conversion and report back by
 * signal, its save notices and its spell checking. Each test gets a fresh, focused editor built on
 * reset defaults, an in-memory pasteboard and a tab-action file holding three completions. The
 * converting commands are awaited through QSignalSpy or QTest::qWaitFor, because their results
 * arrive later on the event loop while the editor keeps taking input.
 */
#include "editor/completionpopup.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "editor/spellchecker.h"
#include "editor/tabactions.h"
#include "markup/conversiondriver.h"
#include "platform/delayedperform.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/pasteboard.h"
#include "support/slowconverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
class NoteEditorTest : public ::testing::Test
{
protected:
    // Defaults are reset and the editor defaults registered, and the tab-action file is written,
    // all before the view is made and set up; these three entries are the completions the tests
    // expect.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        Pasteboard::setInMemoryForTesting(true);
        const QString path = TabActions::tabActionFilePath();
        QDir().mkpath(QFileInfo(path).path());
        // "Sig" differs from "sig" only in case, which lets the completion tests show that
        // matching keeps case.
        TabActions::writeTabActions({{"sig", "Regards, {*}"}, {"sign", "Signed"}, {"Sig", "Upper"}},
                                    path);
        // The editor is shown, activated and focused so that QTest key clicks reach it.
        view = std::make_unique<NoteEditor>();
        view->resize(400, 300);
        view->setUp();
        view->show();
        view->activateWindow();
        view->setFocus();
    }
    void TearDown() override
    {
        // The view is released first, before its file and settings are cleared: the reverse of
        // SetUp.
        view.reset();
        QFile::remove(TabActions::tabActionFilePath());
        Pasteboard::setInMemoryForTesting(false);
        UserDefaults::resetStandardForTesting();
    }
    void type(const QString &text) { QTest::keyClicks(view.get(), text); }
    std::unique_ptr<NoteEditor> view;
};
} // namespace

TEST_F(NoteEditorTest, EscapeOpensTheListAndCancellingKeepsTheTypedName)
{
    // With this setting on, plain Escape opens the list, but Shift+Escape must not.
    UserDefaults::standard().setBool(true, NoteEditor::escShowsCompletionsKey);
    type("Hi si");
    QTest::keyClick(view.get(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(view->completionPopup()->isOpen());

    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_TRUE(view->completionPopup()->isOpen());
    EXPECT_EQ(view->completionPopup()->count(), 2); // "sig", "sign": not "Sig"
    // The first item shows in place while the list is open.
    EXPECT_EQ(view->string(), "Hi Regards, {*}");
    // moveBy(1) steps to the second item, "sign", whose text "Signed" then stands in place of the
    // first.
    view->completionPopup()->moveBy(1);
    EXPECT_EQ(view->string(), "Hi Signed");
    view->completionPopup()->cancel();
    EXPECT_EQ(view->string(), "Hi si");
    // Cancelling restores the typed "si" and puts the caret back after it: "Hi si" is 5
    // characters, so location 5, length 0.
    EXPECT_EQ(view->selectedRange(), (EditRange{5, 0}));
}

TEST_F(NoteEditorTest, AcceptingInsertsTheTextAsStoredAsOneUndoStep)
{
    type("Hi sig");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->completionPopup()->isOpen()); // the setting is off
    // complete() opens the list whatever the setting says; with "sig" typed, "sig" is the item
    // offered first.
    view->complete();
    ASSERT_TRUE(view->completionPopup()->isOpen());
    view->completionPopup()->accept();
    // The stored text goes in verbatim: the {*} in it is not expanded.
    EXPECT_EQ(view->string(), "Hi Regards, {*}");
    // A single undo takes back the whole accepted insertion and returns to the typed prefix.
    view->undo();
    EXPECT_EQ(view->string(), "Hi sig");

    // Control+period opens it too when the setting asks.
    UserDefaults::standard().setBool(true, NoteEditor::escShowsCompletionsKey);
    QTest::keyClick(view.get(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(view->completionPopup()->isOpen());
    view->completionPopup()->cancel();
}

TEST_F(NoteEditorTest, ContextActionsUndoRestoresTextAndSelection)
{
    view->setString("  one  \n\ttwo\t");
    // {0, 13} covers the whole string: two spaces, "one", two spaces, line break, tab, "two", tab.
    view->setSelectedRange({0, 13});
    view->contextActionTrimLines();
    EXPECT_EQ(view->string(), "one\ntwo");
    // The caret is moved away before undo, so the check shows undo putting back the old selection
    // rather than keeping the current one.
    view->setSelectedRange({0, 0});
    view->undo();
    EXPECT_EQ(view->string(), "  one  \n\ttwo\t");
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 13}));

    view->setSelectedRange({2, 1});
    const int beeps = view->beeps();
    // URL-encoding the single character at offset 2, an "o", counts one beep and leaves the text
    // unchanged.
    view->contextActionURLEncode();
    EXPECT_EQ(view->beeps(), beeps + 1);
    EXPECT_EQ(view->string(), "  one  \n\ttwo\t");
}

TEST_F(NoteEditorTest, RemoveMarkupOfAHeading)
{
    view->setString("# Heading\nbody");
    // {0, 10} covers "# Heading" and its line break, so the break goes with the markup and the
    // body joins the heading.
    view->setSelectedRange({0, 10});
    QSignalSpy done(view.get(), &EditorView::markupRemovalFinished);
    view->contextActionRemoveMarkup();
    // The conversion reports back by signal; the wait turns the event loop for up to 10 seconds.
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(view->string(), "Headingbody");
    view->undo();
    EXPECT_EQ(view->string(), "# Heading\nbody");
}

TEST_F(NoteEditorTest, CopyAsHtmlConvertsTheSelectionOrTheWholeNote)
{
    // Stored index 8 is the last entry, markdownextra, the language the expected output below is
    // converted with.
    UserDefaults::standard().setInteger(8, EditorSettingKeys::TypographyUseMarkupLanguage);
    const QString note = "# Head\n\nText with *stress*.\n\nTerm\n: Definition\n";
    view->setString(note);
    QSignalSpy copied(view.get(), &EditorView::formattedHtmlCopied);
    view->copyTextAsFormattedHTML();
    ASSERT_TRUE(copied.wait(10000));
    const QString whole = Pasteboard::general().text();
    EXPECT_EQ(whole, ConversionDriver::transformString(note, "markdownextra", false));
    EXPECT_TRUE(whole.contains("<h1")) << whole.toStdString();
    // The HTML goes on the pasteboard as plain text, with no HTML flavour set.
    EXPECT_TRUE(Pasteboard::general().html().isNull());

    // Offset 8 skips "# Head" and the blank line after it; the 18 characters run to the end of
    // "*stress*", so no heading is in the converted part.
    view->setSelectedRange({8, 18});
    view->copyTextAsFormattedHTML();
    ASSERT_TRUE(copied.wait(10000));
    EXPECT_EQ(Pasteboard::general().text(),
              ConversionDriver::transformString(note.mid(8, 18), "markdownextra", false));
    EXPECT_FALSE(Pasteboard::general().text().contains("<h1"));
}

// An engine that does not answer holds neither command's window: the window goes on
// taking input, and the newest request is the one that counts.
TEST_F(NoteEditorTest, CopyAsHtmlAndRemoveMarkupWithAHungEngineLeaveTheWindowFree)
{
    SlowConverter engine;
    view->setString("*one* and *two*");
    QSignalSpy copied(view.get(), &EditorView::formattedHtmlCopied);
    view->setSelectedRange({0, 5});
    view->copyTextAsFormattedHTML();
    // The first request reaches the engine, which holds it until released.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.inputs().size() == 1; }, 10000));
    // While the engine hangs, the event loop turns and the editor takes typing.
    view->setSelectedRange({15, 0});
    type("!");
    EXPECT_EQ(view->string(), "*one* and *two*!");
    // A newer copy replaces the hung one: only its HTML reaches the pasteboard.
    view->setSelectedRange({10, 5});
    view->copyTextAsFormattedHTML();
    // Releasing the held request lets the second one reach the engine, which the wait confirms
    // before that one is released too.
    engine.open(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.inputs().size() == 2; }, 10000));
    engine.open(1);
    ASSERT_TRUE(copied.wait(10000));
    // Exactly one copied signal: the superseded first request never reports.
    EXPECT_EQ(copied.size(), 1);
    EXPECT_TRUE(Pasteboard::general().text().contains("*two*"))
        << Pasteboard::general().text().toStdString();

    // Remove Markup: the text changes while the engine works, so its result is dropped
    // rather than written over the user's typing.
    QSignalSpy removed(view.get(), &EditorView::markupRemovalFinished);
    view->setSelectedRange({0, 5});
    view->contextActionRemoveMarkup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.inputs().size() == 3; }, 10000));
    // Typing "?" at offset 16, after the "!", changes the text while the removal is held.
    view->setSelectedRange({16, 0});
    type("?");
    const int beeps = view->beeps();
    engine.open(1);
    ASSERT_TRUE(removed.wait(10000));
    EXPECT_EQ(view->string(), "*one* and *two*!?");
    // The dropped result costs one beep and leaves the typing as it is.
    EXPECT_EQ(view->beeps(), beeps + 1);
}

// A conversion that fails (here past a time limit of nothing, as a note made to be
// slow runs past the real one) has no HTML and no plain text: its message reaches
// neither the pasteboard nor the note, and the user is told instead.
TEST_F(NoteEditorTest, AFailedConversionIsToldAndPutsNothingOnThePasteboardOrIntoTheNote)
{
    ScriptedAlertPresenter alerts;
    const auto limit = ConversionDriver::builtinTimeLimit();
    // The scope guard puts the real limit back even when an assertion ends the test early.
    const auto restore =
        qScopeGuard([limit] { ConversionDriver::setBuiltinTimeLimitForTesting(limit); });
    ConversionDriver::setBuiltinTimeLimitForTesting(std::chrono::milliseconds(0));
    const auto localized = [](const char *key) {
        return StringsTable::text("Localizable", QLatin1String(key));
    };

    // Text already on the pasteboard shows that a failed copy leaves it alone.
    Pasteboard::general().setText("what was there");
    view->setString("# Heading\nbody");
    view->setSelectedRange({0, 10});
    QSignalSpy copied(view.get(), &EditorView::formattedHtmlCopied);
    view->copyTextAsFormattedHTML();
    // A failed copy emits no copied signal, so the wait is on the alert instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.requests().size() == 1; }, 10000));
    EXPECT_EQ(alerts.requests()[0].messageText, localized("COPY_HTML_FAILED_TITLE"));
    EXPECT_TRUE(
        alerts.requests()[0].informativeText.contains(ConversionDriver::timedOutConversionText()))
        << alerts.requests()[0].informativeText.toStdString();
    EXPECT_EQ(Pasteboard::general().text(), "what was there");
    EXPECT_EQ(copied.size(), 0);

    QSignalSpy removed(view.get(), &EditorView::markupRemovalFinished);
    const int beeps = view->beeps();
    view->contextActionRemoveMarkup();
    // Remove Markup emits its finished signal even after a failure, so waiting on it works here.
    ASSERT_TRUE(removed.wait(10000));
    ASSERT_EQ(alerts.requests().size(), 2);
    EXPECT_EQ(alerts.requests()[1].messageText, localized("REMOVE_MARKUP_FAILED_TITLE"));
    EXPECT_TRUE(
        alerts.requests()[1].informativeText.contains(ConversionDriver::timedOutConversionText()))
        << alerts.requests()[1].informativeText.toStdString();
    EXPECT_EQ(view->string(), "# Heading\nbody");
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 10}));
    EXPECT_EQ(view->beeps(), beeps); // told once, by the alert

    // With the time it needs, the same commands do their work.
    ConversionDriver::setBuiltinTimeLimitForTesting(limit);
    view->copyTextAsFormattedHTML();
    ASSERT_TRUE(copied.wait(10000));
    EXPECT_TRUE(Pasteboard::general().text().contains("<h1"))
        << Pasteboard::general().text().toStdString();
    view->contextActionRemoveMarkup();
    ASSERT_TRUE(removed.wait(10000));
    EXPECT_EQ(view->string(), "Headingbody");
    // The count stays at 2: neither successful command raises an alert.
    EXPECT_EQ(alerts.requests().size(), 2);
}

TEST_F(NoteEditorTest, EveryEditAsksForTheSaveOnce)
{
    QSignalSpy saves(view.get(), &NoteEditor::textChangedShouldBeSaved);
    DelayedPerform::ManualClock clock; // the notices' 0.1 s, exactly
    type("ab");
    // 200 ms is past the delay of both notices, one for each of the two characters typed.
    clock.advance(200);
    EXPECT_EQ(saves.count(), 2);
}

TEST_F(NoteEditorTest, FindNextMisspellingSelectsTheWordAndOffersGuesses)
{
    // Without a dictionary no word counts as misspelled, so there is nothing to check.
    if (!SpellChecker::shared().isAvailable())
        GTEST_SKIP() << "no hunspell dictionary";
    view->setString("A good sentense here.");
    view->setSelectedRange({0, 0});
    view->checkSpelling();
    // "A good " is 7 characters, so "sentense" sits at 7 with length 8; with auto display off,
    // only the selection moves.
    EXPECT_EQ(view->selectedRange(), (EditRange{7, 8}));
    EXPECT_FALSE(view->completionPopup()->isOpen());

    // With this setting on, the same search also opens the list of guesses.
    UserDefaults::standard().setBool(true, NoteEditor::spellingAutoDisplayKey);
    view->setSelectedRange({0, 0});
    view->checkSpelling();
    ASSERT_TRUE(view->completionPopup()->isOpen());
    QStringList guesses;
    for (int row = 0; row < view->completionPopup()->count(); ++row)
        guesses << view->completionPopup()->item(row)->text();
    EXPECT_TRUE(guesses.contains("sentence")) << guesses.join(',').toStdString();
    // Accepting a guess replaces the misspelled word.
    while (view->completionPopup()->currentText() != "sentence")
        view->completionPopup()->moveBy(1);
    view->completionPopup()->accept();
    EXPECT_EQ(view->string(), "A good sentence here.");
}
