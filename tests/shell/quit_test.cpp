#include "library/preview/previewcontroller.h"
#include "library/preview/previewview.h"
#include "library/preview/previewwindowhost.h"
#include "library/windows/mainwindow.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"
#include "shell/appdelegate.h"
#include "support/library/mainwindowfixture.h"
#include "support/pagescript.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Quit as the user gives it, with the preview's page shown in a window of its own
// and clicked into: through the File menu's item or its key.
class QuitWithThePreviewTest : public MainWindowFixture, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "only X11 sets the preview's window into the main window's";
        UserDefaults &defaults = UserDefaults::standard();
        defaults.registerDefaults({{"SelectedCSSStyle", "Standard_Light.css"}});
        defaults.setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        useNotebooks({"Journal"});
        TestSupport::writeFile(journal("Page.txt"), "# Page\n\nSome text.\n");
    }

    static QAction *quitItem(MainWindow &w)
    {
        for (QAction *item : w.menuBar()->findChildren<QAction *>()) {
            if (item->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
                return item;
        }
        return nullptr;
    }

    // The exit status of the program's loop: 0 when the quit ended it, 1 when it
    // was still running a moment later (a refused quit leaves the loop running).
    static int quitAndWait(const std::function<void()> &quit)
    {
        QObject context; // the timers go with the loop
        QTimer::singleShot(0, &context, [&context, quit] {
            quit();
            QTimer::singleShot(1000, &context, [] { QCoreApplication::exit(1); });
        });
        return QApplication::exec();
    }
};

// A window that stays without asking anything.
class SilentlyStayingWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

// Qt closes its top-level windows in an order that depends on where they sit in
// memory; the preview's window, set into the main window's, cannot be closed on
// its own. So several rounds, each with windows of its own.
TEST_P(QuitWithThePreviewTest, QuitEndsTheProgramWhileThePreviewShowsAClickedPage)
{
    const bool byKey = GetParam();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        AppDelegate delegate; // made before the window, as at start-up
        MainWindow &w = open();
        delegate.setWindow(&w);
        QAction *quit = quitItem(w);
        ASSERT_NE(quit, nullptr);
        selectNote("Page.txt");
        w.previewSegment()->click();
        PreviewView *view = w.preview().webView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return TestSupport::runScript(view->page(),
                                              QStringLiteral("document.querySelector('h1') ? "
                                                             "'in' : ''"))
                           .value_or(QVariant())
                           .toString() == QStringLiteral("in");
            },
            60000));
        QWidget *frame = w.preview().webViewHost().frame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return w.preview().webViewHost().isEmbedded() && frame->windowHandle()->isExposed();
            },
            60000));
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          view->mapTo(frame, QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 60000));

        const int status = quitAndWait([&] {
            if (byKey)
                QTest::keyClick(frame->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            else
                quit->trigger();
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(w.isVisible());
        window.reset();
    }
}

// A window that stays without a word of its own: the quit says so rather than
// doing nothing; the main window has closed first, its note written.
TEST_P(QuitWithThePreviewTest, AWindowThatStaysSilentlyIsNamed)
{
    AppDelegate delegate;
    MainWindow &w = open();
    delegate.setWindow(&w);
    QAction *quit = quitItem(w);
    ASSERT_NE(quit, nullptr);
    SilentlyStayingWindow staying;
    staying.setWindowTitle(QStringLiteral("Stubborn"));
    staying.show();
    const int status = quitAndWait([&] {
        if (GetParam())
            QTest::keyClick(w.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        else
            quit->trigger();
    });
    EXPECT_EQ(status, 1);
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(alerts.requests()[0].informativeText.contains(QStringLiteral("Stubborn")));
    EXPECT_TRUE(staying.isVisible());
    staying.hide();
}

INSTANTIATE_TEST_SUITE_P(MenuOrKey, QuitWithThePreviewTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Key") : std::string("Menu");
                         });
