#include "documents/stylesheetchoice.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreenmode.h"
#include "editor/markuplanguages.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "editor/textstatistic.h"
#include "library/attachments/attachmentcontroller.h"
#include "library/attachments/attachmentfoldermodel.h"
#include "library/attachments/attachmentpreviewpanel.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/notebookswitcher.h"
#include "library/notes/notelistcontroller.h"
#include "library/preview/incrementalcount.h"
#include "library/preview/previewcontroller.h"
#include "library/preview/previewpage.h"
#include "library/preview/previewschemehandler.h"
#include "library/preview/previewview.h"
#include "library/preview/previewwindowhost.h"
#include "library/preview/textstatisticspopover.h"
#include "library/preview/webenginestart.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/mainwindow.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/pasteboard.h"
#include "platform/window/recordingworkspace.h"
#include "platform/window/windoweffects.h"
#include "shared/window/weblinks.h"
#include "support/library/mainwindowfixture.h"
#include "support/pagescript.h"
#include "support/slowconverter.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>

#include <sys/stat.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The window's side of the preview, without starting a web view: the page it
// renders is kept and can be read back.
class MainWindowPreviewTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        UserDefaults &defaults = UserDefaults::standard();
        defaults.registerDefaults({{"Text_Stats_Count_Whitespaces", true},
                                   {"Text_Stats_Count_Newlines", true},
                                   {"SelectedCSSStyle", "Standard_Light.css"}});
        defaults.setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        useNotebooks({"Journal"});
        writeFile(journal("Idea.txt"), "ab cd\nx");
        writeFile(journal("Plain.txt"), "h1. Head\n\n!pic.png!");
    }

    // Until the page asked for last is made.
    void waitForRendering()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->preview().isRendering(); }, 60000));
    }
};

} // namespace

TEST_F(MainWindowPreviewTest, CounterFollowsLoadingAndSettings)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:7"));
    UserDefaults::standard().setBool(true, "Text_Stats_Threat_Chars_As_Words");
    UserDefaults::standard().setBool(false, "Text_Stats_Count_Newlines");
    typeText(" y");
    // The counter follows the editor's change notice.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.wordAndCharCounter()->text() == QStringLiteral("4:8"); }, 30000))
        << w.wordAndCharCounter()->text().toStdString();
}

TEST_F(MainWindowPreviewTest, CounterFollowsTheCountingSettingsAtOnce)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:7"));
    UserDefaults::standard().setBool(false, "Text_Stats_Count_Newlines");
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:6"));
    UserDefaults::standard().setBool(false, "Text_Stats_Count_Whitespaces");
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:5"));
}

TEST_F(MainWindowPreviewTest, CounterCountsNothingWhileNoNoteIsShown)
{
    ASSERT_TRUE(QFile::remove(journal("Idea.txt")));
    ASSERT_TRUE(QFile::remove(journal("Plain.txt")));
    MainWindow &w = open();
    ASSERT_TRUE(w.theEditor()->showsPlaceholder());
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("0:0"));
}

TEST_F(MainWindowPreviewTest, ClickOnCounterShowsBothColumns)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    QSignalSpy rendered(&w.preview(), &PreviewController::renderedStatisticsReady);
    QTest::mouseClick(w.wordAndCharCounter(), Qt::LeftButton);
    TextStatisticsPopover *popover = w.preview().statisticsPopover();
    ASSERT_NE(popover, nullptr);
    // The rendered column comes when its conversion is done.
    ASSERT_TRUE(rendered.count() > 0 || rendered.wait(60000));
    EXPECT_TRUE(popover->isVisible());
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
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(items.at(i)->isChecked(), i == 1) << i;
    EXPECT_FALSE(w.preview().previewIsShown());
    waitForRendering();
    EXPECT_TRUE(w.preview().lastPreviewPage().contains(QStringLiteral("<h1")))
        << w.preview().lastPreviewPage().toStdString();

    // An item that is no language changes nothing.
    QAction stray;
    ResponderChain::setTag(&stray, 909);
    w.preview().selectMarkupLanguage(&stray);
    EXPECT_EQ(UserDefaults::standard().integerForKey("TypographyUseMarkupLanguage"), 2);
}

TEST_F(MainWindowPreviewTest, PreviewPageCarriesStyleAndAttachedImages)
{
    const QString support = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("lorewick");
    writeFile(support + "/CSSStyles/Standard_Light.css", "h1{color:teal}");
    writeFile(dir.filePath("Journal/Plain/pic.png"), "abc");
    UserDefaults::standard().setInteger(2, "TypographyUseMarkupLanguage");
    MainWindow &w = open();
    selectNote("Plain.txt");
    // The style list announces a new choice; the window renders again.
    StyleSheetChoice::shared().announce(nullptr);
    waitForRendering();
    const QString page = w.preview().lastPreviewPage();
    EXPECT_TRUE(page.contains(QStringLiteral("height:auto;}  h1{color:teal}--></style>")))
        << page.toStdString();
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

    // Opened without a fade, as where the desktop cannot show one.
    WindowEffects::setCompositedForTesting(false);
    const auto composited =
        qScopeGuard([] { WindowEffects::setCompositedForTesting(std::nullopt); });
    w.theEditor()->setFocus();
    ASSERT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
    FullScreenMode *mode = w.fullScreen().mode();
    ASSERT_TRUE(mode && mode->isOpen());
    // The editor is read-only while the mode holds the text.
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    FullScreenEditor *editor = mode->editor();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("written in full screen"));
    // The caret is handed over where it is in full screen, not at the end.
    QTextCursor caret = editor->textCursor();
    caret.setPosition(7);
    editor->setTextCursor(caret);
    w.fullscreenSync();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("written in full screen"));
    EXPECT_EQ(w.theEditor()->selectedRange().location, 7);
    EXPECT_EQ(w.theEditor()->selectedRange().length, 0);
    // Saved by the usual debounce after the hand-over.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readFile(dir.filePath("Journal/Idea.txt")) == "written in full screen"; },
        30000));
    w.theEditor()->setFocus();
    ASSERT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
    EXPECT_EQ(mode->state(), FullScreenMode::State::Closed);
}

TEST_F(MainWindowPreviewTest, SwitchShowsTheRenderedNoteAndAMenuItemFlipsItBack)
{
    writeFile(dir.filePath("Journal/Markdown.txt"),
              "# Preview\n\nSome *emphasis* and a [link](https://example.org/).\n\n"
              "- one\n- two\n");
    MainWindow &w = open();
    selectNote("Markdown.txt");
    QSignalSpy finished(w.preview().webView(), &QWebEngineView::loadFinished);
    w.previewSegment()->click();
    EXPECT_TRUE(w.preview().previewIsShown());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.constLast().value(0).toBool());
    const std::optional<QVariant> heading = TestSupport::runScript(
        w.preview().webView()->page(), QStringLiteral("document.querySelector('h1').textContent"));
    ASSERT_TRUE(heading.has_value());
    EXPECT_EQ(heading->toString(), QStringLiteral("Preview"));
    EXPECT_FALSE(w.theEditor()->isVisible());
    EXPECT_TRUE(w.preview().webView()->isVisible());

    if (qEnvironmentVariableIsSet("LOREWICK_PREVIEW_SCREENSHOT")) {
        QTest::qWait(500); // a picture on request only: nothing is checked
        w.grab().save(qEnvironmentVariable("LOREWICK_PREVIEW_SCREENSHOT"));
    }

    // A menu item is not the switch: it flips it.
    QAction item;
    w.preview().toggleContentViews(&item);
    EXPECT_FALSE(w.preview().previewIsShown());
    EXPECT_TRUE(w.editSegment()->isChecked());
    EXPECT_TRUE(w.theEditor()->isVisible());
}

TEST_F(MainWindowPreviewTest, AFolderNamedLikeTheNoteThatLeadsOutsideServesNothing)
{
    // As reported: the notebook holds "Note.txt" and "Note", a link to a folder of
    // secrets elsewhere.
    QTemporaryDir secrets;
    ASSERT_TRUE(secrets.isValid());
    writeFile(secrets.filePath("secret.png"), "abc");
    writeFile(secrets.filePath("id_rsa"), "PRIVATE KEY");
    ASSERT_TRUE(QFile::link(secrets.path(), dir.filePath("Journal/Note")));
    writeFile(dir.filePath("Journal/Note.txt"),
              "![x](secret.png)\n\n<iframe src=\"id_rsa\"></iframe>\n");
    UserDefaults::standard().setInteger(1, "TypographyUseMarkupLanguage");
    MainWindow &w = open();
    selectNote("Note.txt");
    QSignalSpy finished(w.preview().webView(), &QWebEngineView::loadFinished);
    w.previewSegment()->click();
    ASSERT_TRUE(finished.wait(60000));
    waitForRendering();
    const QString page = w.preview().lastPreviewPage();
    ASSERT_TRUE(page.contains(QLatin1String("id_rsa"))) << page.toStdString();
    // No picture of the folder went into the page, and the view served nothing of it.
    EXPECT_FALSE(page.contains(QLatin1String("YWJj"))) << page.toStdString();
    // The picture is no attachment, so the page names it instead of loading it; the
    // frame's request is refused.
    EXPECT_TRUE(page.contains(QLatin1String("picture-not-attached"))) << page.toStdString();
    const PreviewSchemeHandler *handler = w.preview().webView()->schemeHandler();
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler->refusedUrls().size() >= 1; }, 60000))
        << handler->refusedUrls().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(handler->servedFiles().isEmpty())
        << handler->servedFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(MainWindowPreviewTest, StylePanelComesToTheFrontOnceMade)
{
    MainWindow &w = open();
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
    EXPECT_EQ(w.preview().styleSheetPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowPreviewTest, EditorTypesWhileASlowConversionRunsAndTheNewestTextWins)
{
    // The conversion goes to an external engine, which the test holds up.
    SlowConverter converter;
    MainWindow &w = open();
    selectNote("Idea.txt");
    QSignalSpy rendered(&w.preview(), &PreviewController::previewRendered);

    // The preview asks for the page; the conversion hangs.
    w.previewSegment()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return converter.inputs().size() == 1; }, 60000));
    EXPECT_TRUE(w.preview().isRendering());
    // The preview says quietly that it is updating.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.preview().updatingLabel()->isVisible(); }, 60000));

    // Back in the editor the keys arrive at once, whatever the converter does.
    w.editSegment()->click();
    EXPECT_FALSE(w.preview().updatingLabel()->isVisible());
    typeText(" typed");
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("ab cd\nx typed"));
    // A new page is asked for while the first is still being made (the style sheet
    // changes), then again with more text: only the newest waits.
    StyleSheetChoice::shared().announce(nullptr);
    QTest::keyClicks(w.theEditor(), " on");
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("ab cd\nx typed on"));
    w.previewSegment()->click();
    EXPECT_EQ(converter.inputs().size(), 1);

    // The first page was overtaken: with the gate still shut, it can only end by
    // being stopped, and it never reaches the preview. (Opening the gate here would
    // race that stop and could let the newest page through at once.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return converter.inputs().size() == 2; }, 60000));
    EXPECT_EQ(rendered.count(), 0);
    EXPECT_EQ(converter.inputs().at(1), QStringLiteral("ab cd\nx typed on"));
    converter.open(1);
    waitForRendering();
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(converter.inputs().size(), 2);
    EXPECT_TRUE(w.preview().lastPreviewPage().contains(QStringLiteral("x typed on</p>")))
        << w.preview().lastPreviewPage().toStdString();
    EXPECT_FALSE(w.preview().updatingLabel()->isVisible());

    // The page the view shows is the newest. (On a loaded machine the view may end
    // the renderer of a page that is slow to come, and an ask sent to that renderer
    // is never answered: it is asked again. Each ask is given long, as a starved
    // renderer answers slowly and a new ask only adds to its work.)
    QWebEnginePage *page = w.preview().webView()->page();
    std::optional<QVariant> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = TestSupport::runScript(
                page, QStringLiteral("(function(){var e=document.getElementById('converted');"
                                     "return e ? e.textContent : '';})()"));
            return shown && shown->toString().endsWith(QStringLiteral("typed on"));
        },
        60000))
        << (shown ? shown->toString().toStdString() : "no answer");
}

TEST_F(MainWindowPreviewTest, PreviewShowsTheCurrentNoteOrNothingAfterANotebookSwitch)
{
    QDir().mkpath(dir.filePath("Work"));
    writeFile(dir.filePath("Work/Plan.txt"), "# Work plan");
    writeFile(dir.filePath("Journal/Diary.txt"), "# Journal entry");
    UserDefaults::standard().setObject(
        QVariantList{
            QVariantMap{{"DiaryName", "Journal"}, {"DiaryDocumentPath", dir.filePath("Journal")}},
            QVariantMap{{"DiaryName", "Work"}, {"DiaryDocumentPath", dir.filePath("Work")}}},
        "DiarySaveDestinations");
    MainWindow &w = open();
    selectNote("Diary.txt");
    PreviewView *view = w.preview().webView();
    const auto bodyText = [&] {
        const std::optional<QVariant> text = TestSupport::runScript(
            view->page(), QStringLiteral("document.body ? document.body.innerText : ''"));
        EXPECT_TRUE(text.has_value());
        return text.value_or(QVariant()).toString().trimmed();
    };
    w.previewSegment()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bodyText() == QStringLiteral("Journal entry"); }, 60000));

    // Another notebook: its notes are listed, none is shown, and neither is the old one.
    w.notebookPopup()->setCurrentIndex(1);
    w.notebookSwitcher().selectFromPopup(w.notebookPopup());
    ASSERT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bodyText().isEmpty(); }, 60000))
        << bodyText().toStdString();
    EXPECT_TRUE(w.preview().lastPreviewPage().isEmpty());
    // There is no way back to it either, once the empty page is in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->history()->canGoBack(); }, 60000));

    selectNote("Plan.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bodyText() == QStringLiteral("Work plan"); }, 60000))
        << bodyText().toStdString();
}

TEST_F(MainWindowPreviewTest, StartUpDoesNotWaitForTheInterpreterTrial)
{
    // The chosen interpreter answers only when the test lets it: a start-up that
    // waited for it would hang here until the trial's time limit.
    const QString fifo = dir.filePath("gate");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString php = dir.filePath("slow-php");
    writeFile(php, "#!/bin/sh\nread line < '" + fifo.toUtf8() + "'\necho 'PHP 8.2'\n");
    QFile::setPermissions(php, QFile::permissions(php) | QFileDevice::ExeOwner);
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(false, QLatin1String(ConversionDriver::useBuiltinKey));
    defaults.setBool(true, QLatin1String(ConversionDriver::useCustomPhpKey));
    defaults.setString(php, QLatin1String(ConversionDriver::customPhpPathKey));

    MainWindow &w = open();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(defaults.boolForKey(QLatin1String(ConversionDriver::useCustomPhpKey)));
    EXPECT_TRUE(alerts.requests().isEmpty());

    // The interpreter answers: it works, so the choice stays and nobody is alerted.
    QFile gate(fifo);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.write("go\n");
    gate.close();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(defaults.boolForKey(QLatin1String(ConversionDriver::useCustomPhpKey)));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(MainWindowPreviewTest, TheWebViewMadeAheadStaysOutOfTheWindowUntilThePreviewIsShown)
{
    // Only X11 sets the view's own window into the main window's: there the view is
    // made ahead in that window; on any other platform (the offscreen one of most
    // test entries) it is made ahead hidden. The X11 branch runs in the
    // PreviewWindowX11 entry.
    const QString platform = QGuiApplication::platformName();
    const bool ownWindow = platform == QLatin1String("xcb");
    SCOPED_TRACE(("on " + platform +
                  (ownWindow ? ": the view in a window of its own"
                             : ": the view hidden, no window of its own"))
                     .toStdString());
    writeFile(dir.filePath("Journal/Ahead.txt"), "# Made ahead\n");
    MainWindow &w = open();
    selectNote("Ahead.txt");
    w.preview().startEngineSoon(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.preview().parkedView() != nullptr; }, 60000));
    PreviewView *parked = w.preview().parkedView();
    // Outside the window, which keeps drawing its editor without a web view in it,
    // with its page renderer started on an empty page.
    EXPECT_NE(parked->window(), &w);
    EXPECT_TRUE(w.findChildren<QWebEngineView *>().isEmpty());
    QSignalSpy emptyLoaded(parked, &QWebEngineView::loadFinished);
    ASSERT_TRUE(emptyLoaded.count() > 0 || emptyLoaded.wait(60000));
    ASSERT_EQ(w.preview().webViewHost().frame() != nullptr, ownWindow);
    if (ownWindow) {
        QWidget *frame = w.preview().webViewHost().frame();
        // Its own window is made and shown once ahead, inside the hidden container,
        // where nothing of it can be seen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 60000));
        QWidget *box = w.findChild<QWidget *>(QStringLiteral("webViewContainer"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isVisible());
        ASSERT_NE(frame->windowHandle()->parent(), nullptr);
        EXPECT_EQ(frame->windowHandle()->parent()->winId(), box->winId());
    } else {
        EXPECT_FALSE(parked->isVisible());
    }

    // The first switch shows that very view.
    QSignalSpy finished(parked, &QWebEngineView::loadFinished);
    w.previewSegment()->click();
    EXPECT_EQ(w.preview().webView(), parked);
    EXPECT_EQ(w.preview().parkedView(), nullptr);
    QWidget *frame = w.preview().webViewHost().frame();
    EXPECT_EQ(parked->window(), frame ? frame : static_cast<QWidget *>(&w));
    ASSERT_TRUE(finished.wait(60000));
    const std::optional<QVariant> heading = TestSupport::runScript(
        parked->page(), QStringLiteral("document.querySelector('h1').textContent"));
    ASSERT_TRUE(heading.has_value());
    EXPECT_EQ(heading->toString(), QStringLiteral("Made ahead"));
    EXPECT_TRUE(parked->isVisible());
    // Asked again later (or once the preview was shown), nothing more is made.
    w.preview().startEngineSoon(0);
    QTest::qWait(50);
    EXPECT_EQ(w.preview().parkedView(), nullptr);
}

namespace {

QVariant evaluate(QWebEngineView *view, const QString &script)
{
    const std::optional<QVariant> result = TestSupport::runScript(view->page(), script);
    EXPECT_TRUE(result.has_value()) << script.toStdString();
    return result.value_or(QVariant());
}

// The web view in a window of its own, set into the window's preview container.
class MainWindowPreviewWindowTest : public MainWindowPreviewTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowPreviewTest::SetUp());
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "only X11 sets a window into another; elsewhere the view is a "
                            "child of the container";
        writeFile(dir.filePath("Journal/Page.txt"),
                  "# Page\n\n<input id=\"field\">\n\n[away](https://example.org/)\n");
    }

    // Shows the note's page in the preview and waits until it is in.
    PreviewView *showPage(MainWindow &w)
    {
        selectNote("Page.txt");
        w.previewSegment()->click();
        PreviewView *view = w.preview().webView();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return evaluate(view, QStringLiteral("document.querySelector('h1') ? "
                                                     "document.querySelector('h1').textContent "
                                                     ": ''"))
                           .toString() == QStringLiteral("Page");
            },
            60000));
        return view;
    }

    static QWidget *container(MainWindow &w)
    {
        return w.findChild<QWidget *>(QStringLiteral("webViewContainer"));
    }

    // Where the frame's window stands on the screen against the container.
    static bool coversContainer(MainWindow &w)
    {
        QWidget *frame = w.preview().webViewHost().frame();
        QWidget *box = container(w);
        return frame->isVisible() && frame->windowHandle()->isExposed() &&
               frame->windowHandle()->mapToGlobal(QPoint(0, 0)) == box->mapToGlobal(QPoint(0, 0)) &&
               frame->windowHandle()->size() == box->size();
    }
};

} // namespace

TEST_F(MainWindowPreviewWindowTest, TheViewLivesInAWindowOfItsOwnThatFollowsTheContainer)
{
    MainWindow &w = open();
    PreviewView *view = showPage(w);
    QWidget *frame = w.preview().webViewHost().frame();
    QWidget *box = container(w);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(box, nullptr);
    // The window never holds the web view, so it goes on drawing without the GPU.
    EXPECT_EQ(view->window(), frame);
    EXPECT_TRUE(w.findChildren<QWebEngineView *>().isEmpty());
    EXPECT_EQ(w.windowHandle()->surfaceType(), QSurface::RasterSurface);
    // Its window sits in the container's, at its place and size.
    ASSERT_NE(frame->windowHandle()->parent(), nullptr);
    EXPECT_EQ(frame->windowHandle()->parent()->winId(), box->winId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 60000));

    // It follows the container's size.
    w.resize(w.width() + 120, w.height() + 80);
    EXPECT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 60000))
        << frame->windowHandle()->size().width() << " " << box->width();

    // Hidden with the preview, and out of the window's; back with it.
    w.editSegment()->click();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(w.preview().webViewHost().isEmbedded());
    EXPECT_EQ(frame->windowHandle()->parent(), nullptr);
    EXPECT_TRUE(w.theEditor()->isVisible());
    w.previewSegment()->click();
    EXPECT_TRUE(w.preview().webViewHost().isEmbedded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 60000));
    EXPECT_EQ(w.preview().webView(), view);
    EXPECT_EQ(w.windowHandle()->surfaceType(), QSurface::RasterSurface);
}

TEST_F(MainWindowPreviewWindowTest, AClickGivesThePageTheKeysAndTheWindowKeepsItsCommands)
{
    MainWindow &w = open();
    // A command of the window's menu with a key of its own.
    QAction command(QStringLiteral("Command"), &w);
    command.setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    w.addAction(&command);
    QSignalSpy triggered(&command, &QAction::triggered);
    PreviewView *view = showPage(w);
    QWidget *frame = w.preview().webViewHost().frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 60000));

    // A click into the page, as the window system reports it.
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      view->mapTo(frame, QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 60000));
    EXPECT_TRUE(w.preview().webViewHasActiveWindow());
    // Where the keys stand, for the messages below.
    const auto keys = [&] {
        QWidget *focus = QApplication::focusWidget();
        return "active window " +
               (QApplication::activeWindow()
                    ? QApplication::activeWindow()->objectName().toStdString()
                    : std::string("none")) +
               ", focus widget " +
               (focus ? std::string(focus->metaObject()->className()) : std::string("none")) +
               ", page focused " +
               evaluate(view, QStringLiteral("document.hasFocus()")).toString().toStdString() +
               ", page's element " +
               evaluate(view, QStringLiteral("document.activeElement ? "
                                             "document.activeElement.tagName : ''"))
                   .toString()
                   .toStdString();
    };
    // The window is the frame once Qt has handled the window system's answer; the
    // page learns that it has the keys from the web engine's own process, later. Keys
    // sent before that are lost for good: they are sent only once it knows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(view, QStringLiteral("document.hasFocus()")).toBool(); }, 60000))
        << keys();
    ASSERT_TRUE(evaluate(view, QStringLiteral("document.getElementById('field').focus(); "
                                              "document.activeElement.id === 'field'"))
                    .toBool())
        << keys();
    for (const char key : {'t', 'y', 'p', 'e', 'd'})
        QTest::keyClick(frame->windowHandle(), key);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(view, QStringLiteral("document.getElementById('field').value"))
                       .toString() == QStringLiteral("typed");
        },
        60000))
        << "the field holds \""
        << evaluate(view, QStringLiteral("document.getElementById('field').value"))
               .toString()
               .toStdString()
        << "\"; " << keys();
    // The window's commands answer while the page has the keys.
    QTest::keyClick(frame->windowHandle(), Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(ResponderChain::targetForAction("toggleContentViews"), &w.preview());

    // Back to the editor: the window has the keys again.
    w.preview().toggleContentViews(&command);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 60000));
    EXPECT_FALSE(w.preview().webViewHasActiveWindow());
}

TEST_F(MainWindowPreviewWindowTest, AMenusLetterOpensItWhileThePageHasTheKeys)
{
    MainWindow &w = open();
    // A menu of the window's menu bar, opened by Alt and its letter, its last item
    // chosen by Up and Return as a user does.
    QMenu *menu = w.menuBar()->addMenu(QStringLiteral("&Probe"));
    menu->addAction(QStringLiteral("First"));
    QAction *last = menu->addAction(QStringLiteral("Last"));
    QSignalSpy chosen(last, &QAction::triggered);
    PreviewView *view = showPage(w);
    QWidget *frame = w.preview().webViewHost().frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.menuBar()->isVisible(); }, 60000));

    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      view->mapTo(frame, QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(view, QStringLiteral("document.hasFocus()")).toBool(); }, 60000));

    QTest::keyClick(frame->windowHandle(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 10000))
        << "the open pop-up is "
        << (QApplication::activePopupWidget()
                ? QApplication::activePopupWidget()->metaObject()->className()
                : "none");
    QTest::keyClick(menu, Qt::Key_Up);
    EXPECT_EQ(menu->activeAction(), last);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000));

    // Other keys with Alt stay the page's.
    QTest::keyClick(frame->windowHandle(), Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainWindowPreviewWindowTest,
       TabLeavesThePageForTheWindowsNextWidgetAndShiftTabForThePrevious)
{
    MainWindow &w = open();
    PreviewView *view = showPage(w);
    QWidget *frame = w.preview().webViewHost().frame();
    QWidget *box = container(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 10000));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 10000));
    // The widgets before and after the container in the window's own focus chain.
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&w, Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget *before = QApplication::focusWidget();
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&w, Qt::Key_Tab);
    QWidget *after = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(before, box);
    ASSERT_NE(after, box);
    EXPECT_TRUE(QApplication::activeWindow() == &w);
    const auto focusInPage = [&](const char *selector) {
        const QString query =
            QStringLiteral("document.querySelector('%1')").arg(QLatin1String(selector));
        evaluate(view, query + QStringLiteral(".focus(); true"));
        return QTest::qWaitFor(
            [&] {
                return evaluate(view, QStringLiteral("document.activeElement === ") + query)
                    .toBool();
            },
            10000);
    };

    struct Case
    {
        const char *name;
        // Where the window's focus is when Tab brings it into the page, and the key.
        QWidget *from;
        Qt::Key into;
        // The page's element at the end the key leaves by, the key, and where it lands.
        const char *edge;
        Qt::Key out;
        QWidget *lands;
    };
    const Case cases[] = {
        {"Tab past the last link", before, Qt::Key_Tab, "a", Qt::Key_Tab, after},
        {"Shift+Tab before the first field", after, Qt::Key_Backtab, "#field", Qt::Key_Backtab,
         before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Into the page by the window's own focus chain: the page has the keys.
        c.from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w.windowHandle(), c.into,
                        c.into == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 10000));
        ASSERT_TRUE(focusInPage(c.edge));
        // Out of it at its end, as the window system delivers the key to the page.
        QTest::keyClick(frame->windowHandle(), c.out,
                        c.out == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::activeWindow() == &w && QApplication::focusWidget() == c.lands;
            },
            10000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "no focus widget");
        EXPECT_FALSE(w.preview().webViewHasActiveWindow());
        // The page stays where it was, in the window.
        EXPECT_TRUE(w.preview().webViewHost().isEmbedded());
        // The window's keys reach the widget that has the focus, not the page.
        EXPECT_EQ(QGuiApplication::focusWindow(), w.windowHandle());
    }
}

TEST_F(MainWindowPreviewWindowTest, AWebAttachmentShowsInAWindowOfItsOwnAndNoWindowDrawsByGpu)
{
    writeFile(journal("Page/sheet.html"), "<html><body><h1>Sheet</h1></body></html>");
    MainWindow &w = open();
    selectNote("Page.txt");
    AttachmentController &attachments = w.attachments();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return attachments.model().attachments().size() == 1; }, 10000));
    attachments.quicklookAttachmentAtIndex(0);
    AttachmentPreviewPanel *panel = attachments.previewPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->page(), AttachmentPreviewPanel::Page::WebPage);
    PreviewView *view = panel->webView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(view, QStringLiteral("document.querySelector('h1') ? "
                                                 "document.querySelector('h1').textContent : ''"))
                       .toString() == QStringLiteral("Sheet");
        },
        60000));
    // Neither the main window nor the panel holds a web view, and both go on
    // drawing without the GPU.
    EXPECT_TRUE(w.findChildren<QWebEngineView *>().isEmpty());
    EXPECT_TRUE(panel->findChildren<QWebEngineView *>().isEmpty());
    EXPECT_EQ(w.windowHandle()->surfaceType(), QSurface::RasterSurface);
    EXPECT_EQ(panel->windowHandle()->surfaceType(), QSurface::RasterSurface);
    // The page is in a window of its own, set into the panel at its place.
    PreviewWindowHost *host = panel->webViewHost();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->frame(), nullptr);
    EXPECT_EQ(view->window(), host->frame());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->isEmbedded(); }, 10000));
    // The panel's own keys work while the page has the keyboard: Escape closes it,
    // and the panel takes the page's window out of its own.
    QTest::mouseClick(host->frame()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      view->mapTo(host->frame(), QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->hasActiveWindow(); }, 10000));
    QTest::keyClick(host->frame()->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(host->isEmbedded());
    EXPECT_EQ(host->frame()->windowHandle()->parent(), nullptr);
}

TEST_F(MainWindowPreviewWindowTest,
       TheViewMadeBeforeTheWindowShowsIsInItsOwnWindowAndShownOnTheSwitch)
{
    writeFile(dir.filePath("Journal/Ahead.txt"), "# Made before\n");
    // As the program starts: the engine, then the window set up, and the view made
    // before the window shows.
    WebEngineStart::startBeforeWindows();
    ASSERT_TRUE(WebEngineStart::isStarted());
    window = std::make_unique<MainWindow>();
    MainWindow &w = *window;
    w.resize(1000, 640);
    w.setUp();
    w.preview().makeWebViewBeforeWindowShows();
    PreviewView *parked = w.preview().parkedView();
    ASSERT_NE(parked, nullptr);
    QWidget *frame = w.preview().webViewHost().frame();
    // Its own window is shown once in the container's, while nothing is on the screen.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(parked->window(), frame);
    ASSERT_NE(frame->windowHandle()->parent(), nullptr);
    EXPECT_EQ(frame->windowHandle()->parent()->winId(), container(w)->winId());
    EXPECT_TRUE(w.findChildren<QWebEngineView *>().isEmpty());

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TestSupport::activate(&w);
    // Made already: nothing more is made a moment after the window shows.
    w.preview().startEngineSoon(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.preview().parkedView(), parked);
    EXPECT_FALSE(container(w)->isVisible());
    EXPECT_EQ(w.windowHandle()->surfaceType(), QSurface::RasterSurface);
    // It has the size the container will have, in the window as it is and after the
    // window changed its size: the switch need not draw the page anew at another.
    auto *stack = container(w)->parentWidget();
    const auto sizedAsTheEditorsPlace = [&] {
        return frame->size() == stack->contentsRect().size() &&
               frame->size() == w.theEditor()->size();
    };
    EXPECT_TRUE(QTest::qWaitFor(sizedAsTheEditorsPlace, 10000));
    w.resize(1100, 700);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.theEditor()->width() > 0 && sizedAsTheEditorsPlace(); }, 10000))
        << frame->width() << "x" << frame->height() << " against " << w.theEditor()->width() << "x"
        << w.theEditor()->height();

    // The first switch shows that very view, with the note's page, over the container.
    selectNote("Ahead.txt");
    const QSize before = frame->size();
    w.previewSegment()->click();
    EXPECT_EQ(frame->size(), before);
    EXPECT_EQ(w.preview().webView(), parked);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(parked, QStringLiteral("document.querySelector('h1') ? "
                                                   "document.querySelector('h1').textContent "
                                                   ": ''"))
                       .toString() == QStringLiteral("Made before");
        },
        60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 10000));
    EXPECT_TRUE(w.findChildren<QWebEngineView *>().isEmpty());
    EXPECT_EQ(w.windowHandle()->surfaceType(), QSurface::RasterSurface);
}

TEST_F(MainWindowPreviewWindowTest, ClosingTheWindowTakesTheViewOutAndDeletingItEndsIt)
{
    MainWindow &w = open();
    PreviewView *view = showPage(w);
    QPointer<QWidget> frame = w.preview().webViewHost().frame();
    QPointer<PreviewView> shown = view;
    w.close();
    // Out of the window's native window before that goes.
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->windowHandle()->parent(), nullptr);
    window.reset();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(shown.isNull());
    // No window of it is left over.
    for (QWindow *left : QGuiApplication::allWindows())
        EXPECT_FALSE(left->isVisible()) << left->objectName().toStdString();
}

TEST_F(MainWindowPreviewWindowTest, AWebLinkLeavesOnlyOnTheUsersClickInTheOwnWindow)
{
    RecordingWorkspace workspace;
    UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
    MainWindow &w = open();
    PreviewView *view = showPage(w);
    QWidget *frame = w.preview().webViewHost().frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coversContainer(w); }, 60000));
    // A script's click opens nothing.
    evaluate(view, QStringLiteral("document.querySelector('a').click(); true"));
    // The page has gone on past the click (and its navigation was asked about).
    evaluate(view, QStringLiteral("true"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace.requests.isEmpty());

    // The user's own click, as the window system reports it, opens the link.
    const QVariantList box =
        evaluate(view, QStringLiteral("(function(){var r=document.querySelector('a')"
                                      ".getBoundingClientRect();return [r.left+r.width/2,"
                                      "r.top+r.height/2];})()"))
            .toList();
    ASSERT_EQ(box.size(), 2);
    const QPoint at = view->mapTo(frame, QPoint(box.at(0).toInt(), box.at(1).toInt()));
    QTest::mouseMove(frame->windowHandle(), at);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->hoveredLink() == QUrl(QStringLiteral("https://example.org/")); },
        60000));
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.requests.isEmpty(); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.at(0).target, QStringLiteral("https://example.org/"));
    // The page stays.
    EXPECT_EQ(view->url().host(), QStringLiteral("note"));
}

namespace {

// What the counter must show for the editor's text as it is now.
QString expectedCounter(MainWindow &w)
{
    const UserDefaults &defaults = UserDefaults::standard();
    return PreviewPage::counterText(PreviewPage::count(
        w.theEditor()->string(), defaults.boolForKey("Text_Stats_Count_Whitespaces"),
        defaults.boolForKey("Text_Stats_Count_Newlines"),
        defaults.boolForKey("Text_Stats_Threat_Chars_As_Words")));
}

} // namespace

namespace {

// Counted whole away from the window at every edit, or piece by piece on it (pieces
// of a few lines, so that edits cross them).
enum class Counting { Away, PieceByPiece };

class MainWindowCounterTest : public MainWindowPreviewTest,
                              public ::testing::WithParamInterface<Counting>
{
protected:
    void TearDown() override
    {
        IncrementalCount::setPieceLengthForTesting(IncrementalCount::defaultPieceLength);
        MainWindowPreviewTest::TearDown();
    }
};

} // namespace

TEST_P(MainWindowCounterTest, CounterIsExactAfterEveryKindOfEdit)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Line has\tsome words, a\u00a0few more.\n\n");
    writeFile(journal("Long.txt"), text.toUtf8());
    MainWindow &w = open();
    if (GetParam() == Counting::Away) {
        w.preview().setBackgroundCountLengthForTesting(0);
    } else {
        w.preview().setBackgroundCountLengthForTesting(1 << 30);
        IncrementalCount::setPieceLengthForTesting(64);
    }
    selectNote("Long.txt");
    NoteEditor *editor = w.theEditor();
    auto counted = [&](const char *step) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !w.preview().isCounting() &&
                       w.wordAndCharCounter()->text() == expectedCounter(w);
            },
            30000))
            << step << ": " << w.wordAndCharCounter()->text().toStdString() << " for "
            << expectedCounter(w).toStdString();
    };
    counted("opened");
    // 6 words and 34 characters (blanks and the two line breaks counted) a line pair.
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("%1:%2").arg(40 * 6).arg(40 * 34));

    typeText(" typed words");
    counted("typing");

    Pasteboard::general().setText(QStringLiteral("pasted\nover two lines "));
    editor->setSelectedRange({30, 0});
    editor->paste();
    counted("paste");

    // A deletion from the middle of one line into the middle of a later one.
    editor->setSelectedRange({20, 150});
    QTest::keyClick(editor, Qt::Key_Backspace);
    counted("delete across lines");

    editor->undo();
    counted("undo");
    editor->redo();
    counted("redo");

    // Replace All: the whole text as one replacement.
    QString replaced = editor->string();
    replaced.replace(QStringLiteral("words"), QStringLiteral("many words here"));
    editor->undoCustomInsertionInRange({0, editor->string().size()}, replaced);
    counted("replace all");

    // The whole text replaced: everything selected, a new text pasted over it.
    Pasteboard::general().setText(QStringLiteral("xx\nyy z\n"));
    editor->selectAll();
    editor->paste();
    counted("whole text replaced");
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:8"));

    // Another note shown.
    selectNote("Idea.txt");
    counted("another note");
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:7"));
}

INSTANTIATE_TEST_SUITE_P(Counting, MainWindowCounterTest,
                         ::testing::Values(Counting::Away, Counting::PieceByPiece),
                         [](const ::testing::TestParamInfo<Counting> &info) {
                             return info.param == Counting::Away ? "Away" : "PieceByPiece";
                         });

// A count of the whole note, away from the window or not, holds a copy of the text
// the next key then makes the editor copy whole: a key is counted from what it
// changed.
TEST_F(MainWindowPreviewTest, AKeyInALongNoteIsCountedWithoutCountingTheWholeNote)
{
    QString text;
    while (text.size() < PreviewController::defaultBackgroundCountLength * 2)
        text += QStringLiteral("A line of a long note, with some words.\n");
    writeFile(journal("Long.txt"), text.toUtf8());
    MainWindow &w = open();
    selectNote("Long.txt");
    NoteEditor *editor = w.theEditor();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !editor->isOpening() && !w.preview().isCounting() &&
                   w.wordAndCharCounter()->text() == expectedCounter(w);
        },
        30000));
    std::atomic<int> wholeCounts{0};
    PreviewController::setBeforeBackgroundCountForTesting([&] { ++wholeCounts; });
    const auto counted = [&](const char *step) {
        editor->postPendingTextChangedNotice();
        EXPECT_FALSE(w.preview().isCounting()) << step;
        EXPECT_EQ(w.wordAndCharCounter()->text(), expectedCounter(w)) << step;
    };
    typeText(QStringLiteral(" new words"));
    counted("words");
    QTest::keyClick(editor, Qt::Key_Return);
    counted("a line break");
    QTest::keyClicks(editor, QStringLiteral("x"));
    counted("a letter");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    counted("the line break taken back");
    PreviewController::setBeforeBackgroundCountForTesting({});
    EXPECT_EQ(wholeCounts.load(), 0);
}

TEST_F(MainWindowPreviewTest, LongTextIsCountedWhileTheWindowGoesOnAndTheNewestCountWins)
{
    MainWindow &w = open();
    w.preview().setBackgroundCountLengthForTesting(0);
    selectNote("Idea.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.preview().isCounting(); }, 30000));
    ASSERT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:7"));

    // Counts wait at the gate; the window takes keys and shows its text meanwhile.
    QSemaphore gate;
    std::atomic<int> counts{0};
    PreviewController::setBeforeBackgroundCountForTesting([&] {
        ++counts;
        gate.acquire();
    });
    typeText(" y");
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts.load() == 1; }, 30000));
    typeText(" zz");
    typeText(" w");
    // Every notice of the keys is in.
    w.theEditor()->postPendingTextChangedNotice();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("ab cd\nx y zz w"));
    EXPECT_TRUE(w.preview().isCounting());
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("2:7"));

    // The held count's result is overtaken: the newest text's count is shown.
    QSignalSpy updated(&w.preview(), &PreviewController::counterUpdated);
    gate.release(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.preview().isCounting(); }, 30000));
    PreviewController::setBeforeBackgroundCountForTesting({});
    EXPECT_EQ(w.wordAndCharCounter()->text(), QStringLiteral("3:14"));
    EXPECT_EQ(updated.count(), 1);
    // The overtaken counts never ran: one held, one for the newest text.
    EXPECT_EQ(counts.load(), 2);
}

namespace {

// The figures the popover must show for `text`: both columns as TextStatistic counts
// them, in the popover's row order, written column first.
QStringList statisticsOf(const QString &text)
{
    static const char *const keys[TextStatisticsPopover::rows] = {
        TextStatistic::CharsKey,     TextStatistic::CharsWOWhiteKey,     TextStatistic::WordsKey,
        TextStatistic::SentencesKey, TextStatistic::WordsPerSentenceKey, TextStatistic::LinesKey,
        TextStatistic::ParasKey};
    const QString language =
        MarkupLanguages::markupLanguageIDForIndex(UserDefaults::standard().integerForKey(
            QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage)));
    const QVariantMap written = TextStatistic::textStatsForString(text);
    const QVariantMap rendered = TextStatistic::textStatsForString(text, language);
    QStringList figures;
    for (const char *key : keys)
        figures << written.value(QLatin1String(key)).toString();
    for (const char *key : keys)
        figures << rendered.value(QLatin1String(key)).toString();
    return figures;
}

QStringList shownStatistics(const TextStatisticsPopover &popover)
{
    QStringList figures;
    for (int row = 0; row < TextStatisticsPopover::rows; ++row)
        figures << popover.writtenField(row)->text();
    for (int row = 0; row < TextStatisticsPopover::rows; ++row)
        figures << popover.renderedField(row)->text();
    return figures;
}

const QStringList noStatistics(2 * TextStatisticsPopover::rows);

// Holds every count made away from the window until released.
struct CountGate
{
    CountGate()
    {
        PreviewController::setBeforeBackgroundCountForTesting([this] {
            ++held;
            gate.acquire();
        });
    }
    // Nothing runs the seam while it is taken away.
    ~CountGate()
    {
        open();
        QThreadPool::globalInstance()->waitForDone();
        PreviewController::setBeforeBackgroundCountForTesting({});
    }
    void open() { gate.release(1000); }

    QSemaphore gate;
    std::atomic<int> held{0};
};

} // namespace

// The statistics are counted away from the window, which goes on meanwhile: also
// those of a short note, whose counter is counted at once.
TEST_F(MainWindowPreviewTest, StatisticsAreFilledWhenCountedAwayFromTheWindow)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.preview().isCounting(); }, 30000));
    CountGate gate;
    QSignalSpy ready(&w.preview(), &PreviewController::renderedStatisticsReady);
    QTest::mouseClick(w.wordAndCharCounter(), Qt::LeftButton);
    // Shown at once, empty while both columns are held at the gate away from the
    // window, which goes on meanwhile.
    TextStatisticsPopover *popover = w.preview().statisticsPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held.load() == 2; }, 30000)) << gate.held;
    bool ticked = false;
    QTimer::singleShot(1, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked; }, 30000));
    EXPECT_TRUE(w.preview().isCounting());
    EXPECT_EQ(shownStatistics(*popover), noStatistics);
    EXPECT_EQ(ready.count(), 0);

    gate.open();
    ASSERT_TRUE(ready.count() > 0 || ready.wait(60000));
    EXPECT_EQ(shownStatistics(*popover), statisticsOf(QStringLiteral("ab cd\nx")));
    EXPECT_EQ(popover->writtenField(0)->text(), QStringLiteral("7"));
    EXPECT_EQ(popover->writtenField(2)->text(), QStringLiteral("3"));
    popover->hide();
}

// A text that changes while its statistics are counted is counted again: the
// figures of the text that was there are never shown, whether its change notice
// came in before they were done or not.
TEST_F(MainWindowPreviewTest, StatisticsOfATextChangedWhileTheyAreCountedAreNeverShown)
{
    struct Case
    {
        const char *change;
        std::function<void(MainWindow &)> make;
    };
    const Case cases[] = {
        {"typed, its notice in",
         [](MainWindow &w) {
             TestSupport::typeText(w, QStringLiteral(" y"));
             ASSERT_TRUE(w.theEditor()->postPendingTextChangedNotice());
         }},
        {"replaced, no notice",
         [](MainWindow &w) { w.theEditor()->setString(QStringLiteral("ab cd\nx y")); }},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
        writeFile(journal(QStringLiteral("Idea %1.txt").arg(i)), "ab cd\nx");
    MainWindow &w = open();
    w.preview().setBackgroundCountLengthForTesting(0);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.change);
        selectNote(QStringLiteral("Idea %1.txt").arg(i));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.preview().isCounting(); }, 30000));
        ASSERT_EQ(w.theEditor()->string(), QStringLiteral("ab cd\nx"));
        CountGate gate;
        QSignalSpy ready(&w.preview(), &PreviewController::renderedStatisticsReady);
        QTest::mouseClick(w.wordAndCharCounter(), Qt::LeftButton);
        TextStatisticsPopover *popover = w.preview().statisticsPopover();
        ASSERT_NE(popover, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held.load() > 0; }, 30000));
        ASSERT_NO_FATAL_FAILURE(c.make(w));
        ASSERT_EQ(w.theEditor()->string(), QStringLiteral("ab cd\nx y"));
        ASSERT_TRUE(popover->isVisible());

        gate.open();
        // Whatever shows until the figures are in belongs to the new text.
        const QStringList expected = statisticsOf(QStringLiteral("ab cd\nx y"));
        QStringList seen;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList shown = shownStatistics(*popover);
                for (int i = 0; i < shown.size(); ++i)
                    if (!shown.at(i).isEmpty() && shown.at(i) != expected.at(i) &&
                        !seen.contains(shown.at(i)))
                        seen << shown.at(i);
                return ready.count() > 0;
            },
            60000));
        EXPECT_EQ(seen, QStringList());
        EXPECT_EQ(shownStatistics(*popover), expected);
        EXPECT_EQ(popover->writtenField(0)->text(), QStringLiteral("9"));
        EXPECT_EQ(ready.count(), 1);
        popover->hide();
    }
}

// The figures of a popover closed before they were counted go nowhere; opened
// again, it counts anew.
TEST_F(MainWindowPreviewTest, StatisticsOfAClosedPopoverAreDropped)
{
    MainWindow &w = open();
    w.preview().setBackgroundCountLengthForTesting(0);
    selectNote("Idea.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.preview().isCounting(); }, 30000));
    auto gate = std::make_unique<CountGate>();
    QSignalSpy ready(&w.preview(), &PreviewController::renderedStatisticsReady);
    QTest::mouseClick(w.wordAndCharCounter(), Qt::LeftButton);
    TextStatisticsPopover *popover = w.preview().statisticsPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->held.load() > 0; }, 30000));
    popover->hide();

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.preview().isCounting(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownStatistics(*popover), noStatistics);
    EXPECT_EQ(ready.count(), 0);
    gate.reset();

    QTest::mouseClick(w.wordAndCharCounter(), Qt::LeftButton);
    EXPECT_TRUE(popover->isVisible());
    ASSERT_TRUE(ready.wait(60000));
    EXPECT_EQ(shownStatistics(*popover), statisticsOf(QStringLiteral("ab cd\nx")));
    popover->hide();
}

TEST_F(MainWindowPreviewTest, TheEngineStartsForAUserOfThePreviewOrAsThePointerNearsTheSwitch)
{
    MainWindow &w = open();
    PreviewController &preview = w.preview();
    selectNote("Idea.txt");
    // A first session: nobody showed the preview before.
    EXPECT_FALSE(preview.takePreviewShownLastSession());
    preview.startEngineWhenAboutToShow();
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.parkedView(), nullptr);
    // The pointer on the Preview switch: the engine starts, outside the window.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w.previewSegment(), &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.parkedView() != nullptr; }, 60000));

    // The preview shown: the next session starts its engine with the window.
    w.previewSegment()->click();
    preview.toggleContentViews();
    ASSERT_FALSE(preview.previewIsShown());
    EXPECT_TRUE(preview.takePreviewShownLastSession());
    // And the one after that only if this one shows it too.
    EXPECT_FALSE(preview.takePreviewShownLastSession());
}

// A user who did not show the preview last session gets the window without the
// engine; the engine starts by itself once the user leaves the window alone for a
// while, never while the user types, and the first switch finds the view made.
TEST_F(MainWindowPreviewTest, TheEngineStartsOnceTheUserLeavesTheNewWindowAlone)
{
    UserDefaults::standard().setBool(false,
                                     QLatin1String(PreviewController::previewShownLastSessionKey));
    writeFile(dir.filePath("Journal/Ahead.txt"), "# Started while idle\n");
    window = std::make_unique<MainWindow>();
    MainWindow &w = *window;
    w.setApplicationFoldersForTesting({dir.filePath("apps")});
    w.resize(1000, 640);
    w.setUp();
    WebEngineStart::showFirstWindow(w, w.preview());
    TestSupport::activate(&w);
    PreviewController &preview = w.preview();
    // The window is up without the engine.
    EXPECT_EQ(preview.parkedView(), nullptr);
    for (QWidget *widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QWebEngineView *>(widget), nullptr);
    // The program waits a few seconds; this test a shorter while.
    constexpr int idle = 1000;
    preview.startEngineWhenIdle(idle);
    // The user works in the window for several times that long (the loop ends by
    // time: nothing is to start meanwhile, unless a loaded machine held the test
    // itself between two keys for as long as the pause asked for).
    selectNote("Ahead.txt");
    QElapsedTimer working;
    working.start();
    QElapsedTimer sinceKey;
    qint64 longestPause = 0;
    while (working.elapsed() < 4 * idle) {
        longestPause = std::max(longestPause, sinceKey.isValid() ? sinceKey.elapsed() : 0);
        QTest::keyClick(w.theEditor(), Qt::Key_Right);
        sinceKey.start();
        QTest::qWait(idle / 10);
        ASSERT_TRUE(preview.parkedView() == nullptr ||
                    std::max(longestPause, sinceKey.elapsed()) >= idle)
            << working.elapsed() << " ms into the work";
    }
    // Left alone, the engine starts, with the view outside the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.parkedView() != nullptr; }, 60000));
    PreviewView *parked = preview.parkedView();
    EXPECT_NE(parked->window(), &w);
    EXPECT_TRUE(w.findChildren<QWebEngineView *>().isEmpty());
    // The first switch shows the note in that very view.
    w.previewSegment()->click();
    EXPECT_EQ(preview.webView(), parked);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<QVariant> heading = TestSupport::runScript(
                parked->page(), QStringLiteral("document.querySelector('h1') ? "
                                               "document.querySelector('h1').textContent : ''"));
            return heading && heading->toString() == QStringLiteral("Started while idle");
        },
        60000));
}
