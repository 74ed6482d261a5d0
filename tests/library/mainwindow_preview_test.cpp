/*
 * Drives a real main window over a temporary notebook named Journal to check the preview side: the
 * word and character counter and its popover, the markup-language menu, the rendered page's style
 * and embedded attachments, the full-screen text hand-over, the edit/preview switch and the style
 * panel. Each test fills the defaults in SetUp, then calls open() to build the window and
 * selectNote() to load a note, in that order, since selectNote() works on the window that open()
 * makes. The shared standard defaults are reset before and after every test, so no setting carries
 * over from one test to the next.
 */
#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/mainwindow.h"
#include "library/previewpage.h"
#include "library/previewcontroller.h"
#include "library/previewview.h"
#include "library/textstatisticspopover.h"
#include "markup/conversiondriver.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "support/testsupport.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The web engine reads these when it first starts: tests run as root in a
// container, where its sandbox cannot start, and without a GPU.
const bool webEngineEnvironment = [] {
    // Runs once during static initialisation, before any test starts the web engine; each variable
    // is set only when it is empty, so values already in the environment win.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    return true;
}();

// The window's side of the preview, without starting a web view: the page it
// renders is kept and can be read back.
class MainWindowPreviewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Starts every test from empty shared defaults so settings written by an earlier test do
        // not leak in.
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        UserDefaults &defaults = UserDefaults::standard();
        // Registered values are only fallbacks: whitespace and newlines count toward the character
        // total, and the style name matches the CSS file one test writes.
        defaults.registerDefaults({{"Text_Stats_Count_Whitespaces", true},
                                   {"Text_Stats_Count_Newlines", true},
                                   {"SelectedCSSStyle", "Standard_Light.css"}});
        defaults.setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("Journal"));
        // A single notebook record, named Journal and pointing at the folder just made; the window
        // lists its notes from here.
        defaults.setObject(
            QVariantList{QVariantMap{{"DiaryName", "Journal"},
                                     {"DiaryDocumentPath", dir.filePath("Journal")}}},
            "DiarySaveDestinations");
        // The counter tests read Idea.txt; Plain.txt holds markup that renders as a heading and an
        // image reference under markup language 2.
        writeFile(dir.filePath("Journal/Idea.txt"), "ab cd\nx");
        writeFile(dir.filePath("Journal/Plain.txt"), "h1. Head\n\n!pic.png!");
    }

    void TearDown() override
    {
        // The window is destroyed first, while the defaults it was built with still exist, and
        // only then are the defaults reset.
        window.reset();
        UserDefaults::resetStandardForTesting();
    }

    MainWindow &open()
    {
        // A fresh window per call; the assignment destroys any earlier one.
        window = std::make_unique<MainWindow>();
        window->setApplicationFolders({dir.filePath("apps")});
        window->resize(1000, 640);
        // setUp() runs after the size is set and before the window is shown; processEvents then
        // lets work queued during setup run.
        window->setUp();
        window->show();
        QCoreApplication::processEvents();
        return *window;
    }

    void selectNote(const QString &fileName)
    {
        QListView *list = window->searchResultsTableView();
        // The row is the note's position in the window's file list; a name that is not found gives
        // -1 and stops the helper.
        const int row = window->listofFiles().indexOf(fileName);
        ASSERT_GE(row, 0) << fileName.toStdString();
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
        // Lets the selection change reach the window so the note is loaded into the editor before
        // the caller reads it.
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(MainWindowPreviewTest, CounterFollowsLoadingAndSettings)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    // The 7 is the character count of "ab cd\nx" with the space and the newline both counted.
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:7"));
    UserDefaults::standard().setBool(true, "Text_Stats_Threat_Chars_As_Words");
    // With newlines no longer counted, "ab cd\nx y" has 9 characters less its one newline, which
    // gives the 8 in "4:8".
    UserDefaults::standard().setBool(false, "Text_Stats_Count_Newlines");
    w.theEditor()->setFocus();
    w.theEditor()->moveCursor(QTextCursor::End);
    // Typed text reaches the counter through the editor's change notice, not through loading, so
    // the check below waits for it.
    QTest::keyClicks(w.theEditor(), " y");
    // The counter follows the editor's change notice.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.wordAndCharCounter()->text() == QStringLiteral("4:8"); }, 30000))
        << w.wordAndCharCounter()->text().toStdString();
}

TEST_F(MainWindowPreviewTest, ClickOnCounterShowsBothColumns)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    QTest::mouseClick(w.wordAndCharCounter(), Qt::LeftButton);
    TextStatisticsPopover *popover = w.preview().statisticsPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    // Field 0 of the written column is the all-characters count, the same 7 as on the counter.
    EXPECT_EQ(popover->writtenField(0)->objectName(), QStringLiteral("textStat_reg_Char_All"));
    EXPECT_EQ(popover->writtenField(0)->text(), QStringLiteral("7"));
    EXPECT_EQ(popover->writtenField(2)->text(), QStringLiteral("3"));
    EXPECT_EQ(popover->renderedField(6)->objectName(), QStringLiteral("textStat_mark_Paragraphs"));
    EXPECT_FALSE(popover->renderedField(0)->text().isEmpty());
    popover->hide();
}

TEST_F(MainWindowPreviewTest, LanguageFromTheMenuIsStoredTickedAndRenderedWhileEditing)
{
    MainWindow &w = open();
    selectNote("Plain.txt");
    QMenu languages;
    QList<QAction *> items;
    for (int i = 1; i <= 8; ++i) {
        // Each item's tag is 900 plus its position, so the second item carries tag 902 and the
        // stored language is 2, the tag less 900.
        QAction *item = ResponderChain::makeAction(QString::number(i), "selectMarkupLanguage",
                                                   &languages, 900 + i);
        item->setCheckable(true);
        item->setChecked(i == 1);
        languages.addAction(item);
        items.append(item);
    }
    // The window's preview answers the menu command.
    ASSERT_TRUE(ResponderChain::windowResponders(&w).contains(&w.preview()));
    ASSERT_TRUE(ResponderChain::respondsToAction(&w.preview(), "selectMarkupLanguage"));
    w.preview().selectMarkupLanguage(items.at(1));
    EXPECT_EQ(UserDefaults::standard().integerForKey("TypographyUseMarkupLanguage"), 2);
    // Only the chosen item stays ticked; the first, ticked when made, is cleared.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(items.at(i)->isChecked(), i == 1) << i;
    // The page is rendered while the editor is still shown; lastPreviewPage keeps it without a web
    // view, and language 2 turns "h1. Head" into a heading.
    EXPECT_FALSE(w.preview().previewIsShown());
    EXPECT_TRUE(w.preview().lastPreviewPage().contains(QStringLiteral("<h1")))
        << w.preview().lastPreviewPage().toStdString();

    // An item that is no language changes nothing.
    QAction stray;
    // Tag 909 lies past the eight language items, so the call leaves the stored 2 in place.
    ResponderChain::setTag(&stray, 909);
    w.preview().selectMarkupLanguage(&stray);
    EXPECT_EQ(UserDefaults::standard().integerForKey("TypographyUseMarkupLanguage"), 2);
}

TEST_F(MainWindowPreviewTest, PreviewPageCarriesStyleAndAttachedImages)
{
    // The style sheet is looked up in the application's folder under XDG_DATA_HOME; the file name
    // matches the SelectedCSSStyle registered in SetUp.
    const QString support = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("lorewick");
    writeFile(support + "/CSSStyles/Standard_Light.css", "h1{color:teal}");
    // A file in the folder named after the note, Plain, is that note's attachment, and the image
    // reference in Plain.txt names it.
    writeFile(dir.filePath("Journal/Plain/pic.png"), "abc");
    UserDefaults::standard().setInteger(2, "TypographyUseMarkupLanguage");
    MainWindow &w = open();
    selectNote("Plain.txt");
    // The style list announces a new choice; the window renders again.
    NotificationCenter::defaultCenter().post(QStringLiteral("CSSStyleChangePerformReload"));
    const QString page = w.preview().lastPreviewPage();
    EXPECT_TRUE(page.contains(QStringLiteral("height:auto;}  h1{color:teal}--></style>")))
        << page.toStdString();
    // The attachment is embedded rather than linked: the bytes written to pic.png appear
    // base64-encoded in a data URI.
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64, YWJj\"")))
        << page.toStdString();
}

TEST_F(MainWindowPreviewTest, FullScreenTextReachesTheEditorAndTheFile)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    // Nothing is handed over while the mode is closed.
    w.fullscreenSync();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("ab cd\nx"));

    bool active = true;
    // The source stands for the full-screen mode; returning nullopt means the mode is closed.
    w.setFullScreenSource([&]() -> std::optional<MainWindow::FullScreenTextData> {
        if (!active)
            return std::nullopt;
        return MainWindow::FullScreenTextData{QStringLiteral("written in full screen"), 999};
    });
    // The editor is read-only while the mode holds the text.
    w.theEditor()->setReadOnly(true);
    w.fullscreenSync();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("written in full screen"));
    // The offered cursor position 999 is past the 22-character text; the selection ends up at 22,
    // the text's end, with no length.
    EXPECT_EQ(w.theEditor()->selectedRange().location, 22);
    EXPECT_EQ(w.theEditor()->selectedRange().length, 0);
    // Saved by the usual debounce after the hand-over.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readFile(dir.filePath("Journal/Idea.txt")) == "written in full screen"; },
        30000));
    active = false;
}

TEST_F(MainWindowPreviewTest, SwitchShowsTheRenderedNoteAndAMenuItemFlipsItBack)
{
    writeFile(dir.filePath("Journal/Markdown.txt"),
              "# Preview\n\nSome *emphasis* and a [link](https://example.org/).\n\n"
              "- one\n- two\n");
    MainWindow &w = open();
    selectNote("Markdown.txt");
    // The spy exists before the click, so the load that the switch starts cannot finish unseen.
    QSignalSpy finished(w.preview().webView(), &QWebEngineView::loadFinished);
    w.previewSegment()->click();
    EXPECT_TRUE(w.preview().previewIsShown());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.constLast().value(0).toBool());
    std::optional<QString> heading;
    // runJavaScript answers asynchronously through the callback, hence the optional and the wait.
    w.preview().webView()->page()->runJavaScript(QStringLiteral("document.querySelector('h1').textContent"),
                                       [&](const QVariant &value) { heading = value.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heading.has_value(); }, 60000));
    EXPECT_EQ(*heading, QStringLiteral("Preview"));
    EXPECT_FALSE(w.theEditor()->isVisible());
    EXPECT_TRUE(w.preview().webView()->isVisible());

    // Setting this variable to a file path saves a picture of the shown preview; the half-second
    // wait gives the page time to paint.
    if (qEnvironmentVariableIsSet("LOREWICK_PREVIEW_SCREENSHOT")) {
        QTest::qWait(500);
        w.grab().save(qEnvironmentVariable("LOREWICK_PREVIEW_SCREENSHOT"));
    }

    // A menu item is not the switch: it flips it.
    QAction item;
    // A plain QAction, not the switch button, is passed; the preview flips back to the editor and
    // checks the edit segment.
    w.preview().toggleContentViews(&item);
    EXPECT_FALSE(w.preview().previewIsShown());
    EXPECT_TRUE(w.editSegment()->isChecked());
    EXPECT_TRUE(w.theEditor()->isVisible());
}

TEST_F(MainWindowPreviewTest, StylePanelComesToTheFrontOnceMade)
{
    MainWindow &w = open();
    // The style panel is made on first use, not with the window.
    EXPECT_EQ(w.preview().styleSheetPanel(), nullptr);
    // The window's preview answers the menu command.
    ASSERT_TRUE(ResponderChain::windowResponders(&w).contains(&w.preview()));
    ASSERT_TRUE(ResponderChain::respondsToAction(&w.preview(), "showCSSStyleSelectorHudPanel"));
    w.preview().showCSSStyleSelectorHudPanel();
    QWidget *panel = w.preview().styleSheetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    panel->hide();
    w.preview().showCSSStyleSelectorHudPanel();
    // A second call reuses the same panel and shows it again instead of making a new one.
    EXPECT_EQ(w.preview().styleSheetPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
}
