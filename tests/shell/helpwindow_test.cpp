#include "platform/userdefaults.h"
#include "shared/helprequest.h"
#include "shared/language.h"
#include "shell/appdelegate.h"
#include "shell/helpview.h"
#include "shell/helpwindow.h"
#include "support/pagescript.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Generous: a web engine's first start on a loaded machine is slow.
constexpr int loadTimeout = 60000;

QVariant evaluate(HelpWindow *window, const QString &script)
{
    const std::optional<QVariant> result =
        TestSupport::runScript(window->view()->page(), script, loadTimeout);
    EXPECT_TRUE(result.has_value());
    return result.value_or(QVariant());
}

// The path of the page the frame shows, once it has loaded ("" before).
QString framePage(HelpWindow *window)
{
    return evaluate(window,
                    QStringLiteral("(function(){var f=document.getElementById('theIFrame');"
                                   "if(!f||!f.contentDocument||f.contentDocument.readyState!="
                                   "'complete')return '';return f.contentWindow.location.pathname+"
                                   "'|'+f.contentDocument.title;})()"))
        .toString();
}

bool waitForFramePage(HelpWindow *window, const QString &path)
{
    return QTest::qWaitFor([&] { return framePage(window).startsWith(path + '|'); }, loadTimeout);
}

class HelpWindowTest : public testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override
    {
        Language::overridePreferredLanguagesForTesting(std::nullopt);
        UserDefaults::resetStandardForTesting();
    }
};

} // namespace

TEST_F(HelpWindowTest, UnknownLanguageReadsTheEnglishBookAtItsStartPage)
{
    Language::overridePreferredLanguagesForTesting(QStringList{QStringLiteral("fr-FR")});
    std::unique_ptr<HelpWindow> window(HelpWindow::launchHelpViewer());
    EXPECT_EQ(window->book().langCode(), QStringLiteral("en"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("Help")));
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForFramePage(window.get(), QStringLiteral("/en/start.htm")));
    // The book's style sheet reached the page through the help scheme.
    EXPECT_EQ(
        evaluate(window.get(), QStringLiteral("document.getElementById('theIFrame').contentDocument"
                                              ".styleSheets.length"))
            .toInt(),
        1);
    // No peer connection from the book's page or its frame's.
    EXPECT_EQ(evaluate(window.get(),
                       QStringLiteral("typeof RTCPeerConnection + typeof document.getElementById("
                                      "'theIFrame').contentWindow.RTCPeerConnection"))
                  .toString()
                  .toStdString(),
              "undefinedundefined");
}

TEST_F(HelpWindowTest, RequestsGoToOneWindowAndTheFirstShowsItsPageNotStart)
{
    Language::overridePreferredLanguagesForTesting(QStringList{QStringLiteral("de-DE")});
    AppDelegate delegate;
    delegate.setUp();
    ASSERT_EQ(delegate.helpViewer(), nullptr);
    HelpRequest::askForPage(QStringLiteral("Spelling"));
    HelpWindow *window = delegate.helpViewer();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lorewick Hilfe"));
    QSignalSpy shown(window, &HelpWindow::pageRequested);
    // Before the book has loaded the page waits; "start" never reaches the frame.
    ASSERT_TRUE(waitForFramePage(window, QStringLiteral("/de/Spelling.htm")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Spelling"));

    HelpRequest::askForPage(QStringLiteral("BooksIcons"));
    EXPECT_EQ(delegate.helpViewer(), window);
    ASSERT_TRUE(waitForFramePage(window, QStringLiteral("/de/BooksIcons.htm")));

    // Help > Lorewick Help: the same window, back at its start page.
    delegate.showHelp();
    EXPECT_EQ(delegate.helpViewer(), window);
    ASSERT_TRUE(waitForFramePage(window, QStringLiteral("/de/start.htm")));
}

TEST_F(HelpWindowTest, TwoRequestsBeforeTheBookLoadedShowTheNewest)
{
    HelpWindow window(QStringLiteral("en"));
    window.launchHelpViewerWithFile(QStringLiteral("Search"));
    window.openFile(QStringLiteral("Export"));
    EXPECT_FALSE(window.bookLoaded());
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/Export.htm")));
    EXPECT_TRUE(window.pendingPage().isEmpty());
}

TEST_F(HelpWindowTest, PageNameWithAQuoteIsRefused)
{
    HelpWindow window(QStringLiteral("en"));
    window.showme();
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/start.htm")));
    QSignalSpy shown(&window, &HelpWindow::pageRequested);
    for (const char *hostile :
         {"x';window.top.hijacked=1;'", "x\";window.top.hijacked=1;\"", "../../strings/en/x"}) {
        window.openFile(QString::fromLatin1(hostile));
    }
    // A request after them shows that the window still works and that they came first.
    window.openFile(QStringLiteral("Zephyl"));
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/Zephyl.htm")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Zephyl"));
    EXPECT_EQ(evaluate(&window, QStringLiteral("typeof window.hijacked")).toString(),
              QStringLiteral("undefined"));
}

TEST_F(HelpWindowTest, LinksOfTheBookMoveTheFrame)
{
    HelpWindow window(QStringLiteral("en"));
    window.showme();
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/start.htm")));
    // A link of the contents, and then one inside a page.
    evaluate(&window, QStringLiteral("document.querySelector('nav a[href=\"Zephyl.htm\"]')"
                                     ".click(); true"));
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/Zephyl.htm")));
    evaluate(&window,
             QStringLiteral("document.getElementById('theIFrame').contentDocument"
                            ".querySelector('a[href=\"CommandLine.htm\"]').click(); true"));
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/CommandLine.htm")));
    // The frame page stays.
    EXPECT_EQ(window.view()->url().path(), QStringLiteral("/en/index.htm"));
}

// Escape pressed in the page, which leaves the key alone, closes the window; the book
// stays loaded for the next request.
TEST_F(HelpWindowTest, EscapeInThePageClosesTheWindow)
{
    HelpWindow window(QStringLiteral("en"));
    window.showme();
    ASSERT_TRUE(waitForFramePage(&window, QStringLiteral("/en/start.htm")));
    QWidget *target = window.view()->focusProxy() ? window.view()->focusProxy() : window.view();
    window.activateWindow();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(&window, QStringLiteral("document.hasFocus()")).toBool(); },
        loadTimeout));
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, loadTimeout))
        << "Escape left the help window open";

    window.openFile(QStringLiteral("Export"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(waitForFramePage(&window, QStringLiteral("/en/Export.htm")));
}

// The first showing puts the window, at its standard size where the screen has room,
// centred on the main window and whole on that window's screen: on a screen smaller
// than the standard size too.
TEST_F(HelpWindowTest, OpensWholeOnTheScreenOfTheMainWindow)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    struct Case
    {
        const char *name;
        QRect main;
        bool centred;
    };
    const Case cases[] = {
        {"main window in the middle", QRect(available.center() - QPoint(150, 100), QSize(300, 200)),
         true},
        {"main window at the bottom right",
         QRect(available.bottomRight() - QPoint(299, 199), QSize(300, 200)), false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QWidget main;
        main.setGeometry(row.main);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        HelpWindow window(QStringLiteral("en"));
        window.placeOver(&main);
        window.showme();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << available.width() << "x" << available.height();
        // The standard size where the screen has room for it with its frame; less
        // on a smaller screen, which the frame must fit as well.
        const QSize frameExtra = frame.size() - window.size();
        if (available.width() >= 900 + frameExtra.width())
            EXPECT_EQ(window.width(), 900);
        else
            EXPECT_EQ(frame.width(), qMin(900 + frameExtra.width(), available.width()));
        if (available.height() >= 700 + frameExtra.height())
            EXPECT_EQ(window.height(), 700);
        else
            EXPECT_EQ(frame.height(), qMin(700 + frameExtra.height(), available.height()));
        if (row.centred && available.width() >= 900 && available.height() >= 700)
            EXPECT_EQ(frame.center(), main.frameGeometry().center());
    }
}
