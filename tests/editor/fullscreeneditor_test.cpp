/*
 * Compares a `FullScreenEditor` with a main `NoteEditor` built from the same standard defaults.
 * The full-screen editor reads its own "Fullscreen_" keys where they are stored and the main
 * editor's keys otherwise. The tests cover that fallback, toggles that write only full-screen
 * keys, the dimming levels taken from its settings, and when a `DelayedPerform::ManualClock` lets
 * the `syncDue` hand-over fire. The fixture resets and re-registers the standard defaults for each
 * test, and `PostCounter` counts a signal and times its last emission.
 */
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorsettings.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreeneditorsettings.h"
#include "editor/markerlinenumberview.h"
#include "editor/noteeditor.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace K = EditorSettingKeys;
using D = FullScreenEditorSettings;

// Each test starts from freshly registered editor defaults, so values written by one test do not
// reach the next.
class FullScreenEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
    }
    void TearDown() override
    {
        // Both editors are destroyed before the defaults they read are reset.
        fullScreen.reset();
        main.reset();
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }

    void makeMain()
    {
        main = std::make_unique<NoteEditor>();
        main->resize(500, 400);
        main->setUp();
        main->setString(QStringLiteral("One\nTwo"));
    }
    // Shown with the keys, the caret at the end of the text.
    void showForTyping()
    {
        makeFullScreen();
        fullScreen->show();
        fullScreen->activateWindow();
        fullScreen->setFocus();
        // Keys typed afterwards append after "Two", as the last test's final text shows.
        fullScreen->moveCursor(QTextCursor::End);
    }

    void makeFullScreen()
    {
        fullScreen = std::make_unique<FullScreenEditor>();
        fullScreen->resize(500, 400);
        fullScreen->setUp();
        fullScreen->setString(QStringLiteral("One\nTwo"));
    }
    static QTextFrameFormat insets(EditorView &view)
    {
        // The margins around the text are kept in the root frame's format.
        return view.document()->rootFrame()->frameFormat();
    }
    static QTextBlockFormat paragraph(EditorView &view)
    {
        // The paragraph settings are read from the first block.
        return view.document()->begin().blockFormat();
    }

    std::unique_ptr<NoteEditor> main;
    std::unique_ptr<FullScreenEditor> fullScreen;
};

// Counts a signal and keeps the time of its last one.
struct PostCounter
{
    template <typename Sender> PostCounter(const Sender *sender, void (Sender::*signal)())
    {
        // The lambda is tied to `owner`, so the connection ends with the counter; `last` restarts
        // on each emission.
        QObject::connect(sender, signal, &owner, [this] {
            ++count;
            last.start();
        });
    }
    QObject owner;
    int count = 0;
    QElapsedTimer last;
};

} // namespace

// Only the main editor's keys are set, including line gutters; the full-screen editor copies its
// look but gets no line number view.
TEST_F(FullScreenEditorTest, WithNothingStoredItLooksLikeTheMainEditorWithoutLineNumbers)
{
    const QColor ink(10, 20, 200);
    defaults().setObject(ArchivedValues::archiveObject(QVariant::fromValue(ink)),
                         K::TextViewFontColor);
    defaults().setObject(ArchivedValues::archiveObject(QVariant::fromValue(QColor(250, 240, 200))),
                         K::TextViewBackgroundColor);
    defaults().setBool(true, K::TextPref_UseCustomEditorBackgroundColor);
    defaults().setInteger(17, K::TextViewFontSize);
    defaults().setInteger(6, K::TextViewLineSpacing);
    defaults().setString(QStringLiteral("30"), K::TextPrefs_Padding_LR);
    defaults().setInteger(2, K::TextPref_CursorWidth);
    defaults().setInteger(1, K::TypographyUseQuoteStyle);
    defaults().setBool(true, K::EditorShowLineGutters);
    makeMain();
    makeFullScreen();

    EXPECT_EQ(fullScreen->font().family(), main->font().family());
    EXPECT_DOUBLE_EQ(fullScreen->font().pointSizeF(), main->font().pointSizeF());
    EXPECT_EQ(fullScreen->palette().color(QPalette::Active, QPalette::Text), ink);
    EXPECT_EQ(fullScreen->palette().color(QPalette::Base), main->palette().color(QPalette::Base));
    EXPECT_EQ(fullScreen->palette().color(QPalette::Active, QPalette::Highlight),
              main->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(fullScreen->caretMetrics().width, main->caretMetrics().width);
    EXPECT_EQ(fullScreen->caretMetrics().height, main->caretMetrics().height);
    EXPECT_EQ(fullScreen->caretColor(), main->caretColor());
    EXPECT_EQ(fullScreen->openTag(), main->openTag());
    EXPECT_EQ(fullScreen->closeTag(), main->closeTag());
    EXPECT_EQ(insets(*fullScreen).leftMargin(), insets(*main).leftMargin());
    EXPECT_EQ(paragraph(*fullScreen).lineHeight(), paragraph(*main).lineHeight());
    EXPECT_EQ(paragraph(*fullScreen).textIndent(), paragraph(*main).textIndent());
    EXPECT_EQ(paragraph(*fullScreen).topMargin(), paragraph(*main).topMargin());

    ASSERT_NE(main->lineNumberView(), nullptr);
    EXPECT_FALSE(main->lineNumberView()->isHidden());
    EXPECT_EQ(fullScreen->lineNumberView(), nullptr);
    // Nothing of the full-screen family was written by setting it up.
    for (const D::Pair &pair : D::keys())
        EXPECT_FALSE(defaults().persistentDomain().contains(pair.fullScreenKey));
}

TEST_F(FullScreenEditorTest, ItsOwnSettingsWinOverTheMainEditors)
{
    // " - " is not a number, so the left inset falls back to the main editor's, while the top
    // inset uses 24 in place of the main editor's 40.
    defaults().setString(QStringLiteral(" - "), QStringLiteral("Fullscreen_Padding_LR"));
    defaults().setString(QStringLiteral("24"), QStringLiteral("Fullscreen_Padding_TB"));
    defaults().setString(QStringLiteral("40"), K::TextPrefs_Padding_TB);
    // Rows above the table give the straight pair.
    defaults().setInteger(11, QStringLiteral("Fullscreen_QuoteStyle"));
    defaults().setInteger(1, K::TypographyUseQuoteStyle);
    defaults().setInteger(9, QStringLiteral("Fullscreen_LineIndention"));
    makeMain();
    makeFullScreen();

    const QTextFrameFormat margins = insets(*fullScreen);
    EXPECT_EQ(margins.leftMargin(), insets(*main).leftMargin()); // " - " is no inset
    EXPECT_EQ(margins.topMargin() - insets(*main).topMargin(), 24 - 40);
    EXPECT_EQ(margins.topMargin(), margins.leftMargin() + 24);
    EXPECT_EQ(fullScreen->openTag(), QStringLiteral("\""));
    EXPECT_EQ(fullScreen->closeTag(), QStringLiteral("\""));
    EXPECT_NE(main->openTag(), QStringLiteral("\""));
    // The stored 9 wins over the main editor's 5.
    EXPECT_EQ(paragraph(*fullScreen).textIndent(), 9);
    EXPECT_EQ(paragraph(*main).textIndent(), 5);
}

// Toggling in full screen writes only the full-screen key and changes neither the main key, the
// main editor, nor anything that `typographyChanged` reports.
TEST_F(FullScreenEditorTest, TogglesFlipOnlyTheFullScreenSettingsAndTellNobody)
{
    makeMain();
    makeFullScreen();
    PostCounter typography(&EditorSettings::shared(), &EditorSettings::typographyChanged);
    const bool spelling = defaults().boolForKey(K::TextViewCheckSpelling);
    ASSERT_EQ(fullScreen->spellCheckingEnabled(), spelling);

    fullScreen->toggleContinuousSpellChecking();
    EXPECT_EQ(defaults().boolForKey(QStringLiteral("Fullscreen_CheckSpelling")), !spelling);
    EXPECT_EQ(fullScreen->spellCheckingEnabled(), !spelling);
    EXPECT_EQ(defaults().boolForKey(K::TextViewCheckSpelling), spelling);
    EXPECT_EQ(main->spellCheckingEnabled(), spelling);

    const bool smart = defaults().boolForKey(K::Typo_Smart_CopyPaste);
    fullScreen->toggleSmartInsertDelete();
    EXPECT_EQ(defaults().boolForKey(QStringLiteral("Fullscreen_SmartCopyPaste")), !smart);
    EXPECT_EQ(fullScreen->smartInsertDeleteEnabled(), !smart);
    EXPECT_EQ(defaults().boolForKey(K::Typo_Smart_CopyPaste), smart);
    EXPECT_EQ(main->smartInsertDeleteEnabled(), smart);
    EXPECT_EQ(typography.count, 0);

    // Stored now: the main editor's value no longer reaches the next full screen.
    makeFullScreen();
    EXPECT_EQ(fullScreen->spellCheckingEnabled(), !spelling);

    // The main editor's toggle is the main editor's alone.
    main->toggleContinuousSpellChecking();
    EXPECT_EQ(defaults().boolForKey(K::TextViewCheckSpelling), !spelling);
    EXPECT_EQ(fullScreen->spellCheckingEnabled(), !spelling);
    EXPECT_EQ(defaults().boolForKey(QStringLiteral("Fullscreen_CheckSpelling")), !spelling);
}

TEST_F(FullScreenEditorTest, DimmingFollowsItsSettings)
{
    const QColor ink(0, 90, 0);
    defaults().setObject(ArchivedValues::archiveObject(QVariant::fromValue(ink)),
                         QStringLiteral("Fullscreen_TextColor"));
    // Never stored a refresh time: the first layout stores 3 s and level 1.
    defaults().setInteger(3, QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel));
    // The first layout finds level 3 with no refresh time stored, rewrites the level to 1, and
    // uses 3 s and 0.6.
    makeFullScreen();
    EXPECT_FALSE(fullScreen->dimmingOn());
    EXPECT_FLOAT_EQ(fullScreen->unblendTime(), 3.0f);
    EXPECT_FLOAT_EQ(fullScreen->blendLevel(), 0.6f);
    EXPECT_EQ(defaults().integerForKey(QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel)),
              1);

    defaults().setBool(true, QString::fromLatin1(D::FULLSCREEN_HighlighLine_USE));
    // Level 2 gives 0.4, and the dim colour is the stored full-screen text colour.
    defaults().setInteger(2, QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel));
    defaults().setDouble(1.5, QString::fromLatin1(D::FULLSCREEN_HighlighLine_RefreshTime));
    fullScreen->setupHighlightLineProperties();
    EXPECT_TRUE(fullScreen->dimmingOn());
    EXPECT_FLOAT_EQ(fullScreen->blendLevel(), 0.4f);
    EXPECT_FLOAT_EQ(fullScreen->unblendTime(), 1.5f);
    EXPECT_EQ(fullScreen->blendFontColor(), ink);

    // Level 9 gives the same 0.6 as level 1.
    defaults().setInteger(9, QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel));
    fullScreen->setupHighlightLineProperties();
    EXPECT_FLOAT_EQ(fullScreen->blendLevel(), 0.6f);

    // Dimming is no edit: no sync, nothing to undo.
    fullScreen->performTextBlend();
    fullScreen->refreshTextColor();
    EXPECT_FALSE(fullScreen->syncPending());
    EXPECT_FALSE(fullScreen->undoManager().canUndo());

    // Typing dims the other paragraphs; switching it off shows them in full again.
    fullScreen->show();
    fullScreen->setFocus();
    fullScreen->moveCursor(QTextCursor::End);
    // Typing with dimming on dims the other paragraphs; turning it off clears the extra selections
    // that drew the dimming.
    QTest::keyClick(fullScreen.get(), Qt::Key_X);
    EXPECT_TRUE(fullScreen->textBlurOn());
    defaults().setBool(false, QString::fromLatin1(D::FULLSCREEN_HighlighLine_USE));
    fullScreen->setupHighlightLineProperties();
    EXPECT_FALSE(fullScreen->textBlurOn());
    EXPECT_TRUE(fullScreen->extraSelections().isEmpty());
}

// Typing that never pauses is handed over all the same, the longest wait after its
// first change report, so that the note's save can follow it.
TEST_F(FullScreenEditorTest, TypingWithoutAPauseIsHandedOverWithinTheLongestWait)
{
    // Timers from `DelayedPerform` fire only when this clock is advanced, so each expectation
    // below sees an exact time.
    DelayedPerform::ManualClock clock;
    showForTyping();
    PostCounter sync(fullScreen.get(), &FullScreenEditor::syncDue);
    // A key every 300 ms: the sync's own delay is never reached. The first change
    // report comes 0.1 s after the first key.
    int elapsed = 0;
    // Keys keep coming until the elapsed time passes the longest wait, each one restarting the
    // sync's own delay, and no sync may fire before 100 ms plus the longest wait.
    while (elapsed <= FullScreenEditor::longestSyncWaitMs) {
        QTest::keyClick(fullScreen.get(), Qt::Key_A);
        clock.advance(300);
        elapsed += 300;
        if (elapsed < 100 + FullScreenEditor::longestSyncWaitMs)
            EXPECT_EQ(sync.count, 0) << elapsed;
    }
    // Moves the clock to exactly 100 ms plus the longest wait after the first key, the moment the
    // sync is due.
    clock.advance(100 + FullScreenEditor::longestSyncWaitMs - elapsed);
    EXPECT_EQ(sync.count, 1);
}

TEST_F(FullScreenEditorTest, ABurstOfTypingGivesOneSyncAfterItsLastChangeReport)
{
    DelayedPerform::ManualClock clock;
    showForTyping();
    PostCounter sync(fullScreen.get(), &FullScreenEditor::syncDue);
    int saves = 0;
    QObject::connect(fullScreen.get(), &NoteEditor::textChangedShouldBeSaved, fullScreen.get(),
                     [&saves] { ++saves; });

    // Ten edits 90 ms apart; the last at 810 ms.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(fullScreen.get(), Qt::Key_A);
        clock.advance(90);
    }
    EXPECT_EQ(sync.count, 0);
    EXPECT_TRUE(fullScreen->syncPending());
    // The change report comes 0.1 s after the key, the sync 0.5 s after the report.
    clock.advance(810 + 600 - 1 - 900);
    EXPECT_EQ(sync.count, 0);
    clock.advance(1);
    EXPECT_EQ(sync.count, 1);
    // No key follows, so no second sync comes, however long the wait.
    clock.advance(5000);
    EXPECT_EQ(sync.count, 1);
    // The full-screen editor never asks for a save itself.
    EXPECT_EQ(saves, 0);
    // The ten typed a's were appended after "Two".
    EXPECT_EQ(fullScreen->string(), QStringLiteral("One\nTwoaaaaaaaaaa"));
}
