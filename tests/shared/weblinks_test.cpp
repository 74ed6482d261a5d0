/*
 * Exercises WebLinks under fixed link settings: building each address from an action or a type
 * name, refusing unconfigured or non-https addresses, and the confirm window with its Copy, OK and
 * Cancel buttons. Before each test the fixture resets the standard defaults, swaps the pasteboard
 * for an in-memory one and installs the settings, then undoes all three afterwards. Open requests
 * are read back from a RecordingWorkspace, alerts from a ScriptedAlertPresenter and log lines from
 * a LogCapture.
 */
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/pasteboard.h"
#include "platform/window/recordingworkspace.h"
#include "shared/window/weblinks.h"

#include "support/testsupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Action = WebLinks::LinkAction;

// Settings every fixture test starts from; each expected address below is built from these hosts,
// the store path, the program name and the download address.
const WebLinks::LinkSettings configured{
    QStringLiteral("maker.test"), QStringLiteral("store.test"), QStringLiteral("lorewick/id123456"),
    QStringLiteral("Lorewick"), QStringLiteral("https://code.test/mmd6/releases")};

class LinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        Pasteboard::setInMemoryForTesting(true);
        // Installed after the defaults reset, so a test sees the same links whatever the previous
        // test changed.
        WebLinks::setLinkSettingsForTesting(configured);
    }
    void TearDown() override
    {
        WebLinks::setLinkSettingsForTesting(std::nullopt);
        Pasteboard::setInMemoryForTesting(false);
        UserDefaults::resetStandardForTesting();
    }

    // Runs `action` and, while its confirm window is up, `inWindow` on it.
    void whileConfirming(WebLinks &links, const std::function<void()> &action,
                         const std::function<void(QDialog *)> &inWindow)
    {
        bool shown = false;
        // A zero-delay timer runs only when an event loop turns. With a confirm window, it
        // therefore fires inside that window's modal loop, after action() has shown it.
        QTimer::singleShot(0, [&] {
            QDialog *window = links.theMessageWindow();
            shown = window->isVisible();
            inWindow(window);
            if (window->isVisible())
                window->reject(); // never leave a test hanging in the modal loop
        });
        action();
        EXPECT_TRUE(shown);
    }

    static QString fieldText(QDialog *window)
    {
        // findChild returns null when no child has that object name, so these names must match the
        // ones the confirm window gives its field and buttons.
        return window->findChild<QLineEdit *>(QStringLiteral("textfield_theUrlString"))->text();
    }
    static void click(QDialog *window, const char *name)
    {
        window->findChild<QPushButton *>(QLatin1String(name))->click();
    }

    // Collects every open request made during a test in order; its result field sets what each
    // open reports back.
    RecordingWorkspace workspace;
};

TEST_F(LinksTest, BuildsEveryKindAndAction)
{
    struct Row
    {
        Action action;
        const char *address;
    };
    // Each action paired with the exact address it must produce under the configured settings; in
    // the release notes path the space stays percent-encoded as %20.
    const Row rows[] = {
        {Action::MakerMainPage, "https://maker.test"},
        {Action::DiscoverProducts, "https://maker.test/en/Applications"},
        {Action::SupportSupportpage, "https://maker.test/en/Support/Contact"},
        {Action::ProductPageLWKPluginsBundles,
         "https://maker.test/de/Programme/Lorewick/Extensions"},
        {Action::PrivacyEnglish, "https://maker.test/en/Privacy"},
        {Action::PrivacyGerman, "https://maker.test/de/Datenschutz"},
        {Action::AppStore, "https://store.test/app/lorewick/id123456"},
        {Action::ProductPage, "https://maker.test/en/Applications/Lorewick"},
        {Action::ReleaseNotes, "https://maker.test/en/Applications/Lorewick/Release%20Notes"},
        {Action::MmdTerminalToolDownload, "https://code.test/mmd6/releases"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(WebLinks::urlStringForAction(row.action),
                  std::optional<QString>(QString::fromLatin1(row.address)))
            << row.address;
        EXPECT_TRUE(WebLinks::isLinkActionAvailable(row.action));
    }
    // The type name RELEASENOTES resolves to the same address as the ReleaseNotes action.
    EXPECT_EQ(
        WebLinks::urlStringForLinkType(QStringLiteral("RELEASENOTES")),
        std::optional<QString>("https://maker.test/en/Applications/Lorewick/Release%20Notes"));
}

TEST_F(LinksTest, UnknownKindOrProgramGivesNothingAndALogLine)
{
    {
        LogCapture log;
        // An unknown type name gives an empty optional and a log line; the brace scope ends this
        // capture before the second one starts.
        EXPECT_FALSE(WebLinks::urlStringForLinkType(QStringLiteral("HOMEPAGE")));
        EXPECT_TRUE(log.contains(QStringLiteral("Unknown link type called")));
    }
    EXPECT_FALSE(WebLinks::linkRowForExecutable(QStringLiteral("otherprogram")));
    // With empty settings, even a known type name fails, and the log line differs from the one for
    // an unknown type.
    WebLinks::setLinkSettingsForTesting(WebLinks::LinkSettings{});
    LogCapture log;
    EXPECT_FALSE(WebLinks::urlStringForLinkType(QStringLiteral("PRODUCT")));
    EXPECT_TRUE(log.contains(QStringLiteral("Nothing defined for this App")));
}

TEST_F(LinksTest, UnconfiguredLinksAreUnavailableAndOpenNothing)
{
    WebLinks::setLinkSettingsForTesting(WebLinks::LinkSettings{});
    // Setting the warning key turns the confirm window off, so the calls below would open at once
    // if an address existed.
    UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
    for (Action action : {Action::MakerMainPage, Action::PrivacyGerman, Action::AppStore,
                          Action::ReleaseNotes, Action::MmdTerminalToolDownload})
        EXPECT_FALSE(WebLinks::isLinkActionAvailable(action));
    WebLinks links;
    LogCapture log;
    links.privacyLinkGerman();
    links.releaseNotes_link();
    // Neither call reaches the workspace, because without settings there is no address to open.
    EXPECT_TRUE(workspace.requests.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Nothing defined for this App")));
}

TEST_F(LinksTest, WarningOffOpensAtOnceWithoutWindow)
{
    UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
    WebLinks links;
    links.privacyLinkGerman();
    // With the warning key set, the window stays hidden and the address goes straight to the
    // workspace.
    EXPECT_FALSE(links.theMessageWindow()->isVisible());
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().target,
              QStringLiteral("https://maker.test/de/Datenschutz"));
}

TEST_F(LinksTest, CancelOpensNothing)
{
    WebLinks links;
    whileConfirming(
        links, [&] { links.privacyLinkGerman(); },
        [&](QDialog *window) {
            EXPECT_EQ(fieldText(window), QStringLiteral("https://maker.test/de/Datenschutz"));
            // The field shows the address read-only, so the user cannot change what would be
            // opened.
            EXPECT_TRUE(window->findChild<QLineEdit *>()->isReadOnly());
            click(window, "button_cancel");
        });
    EXPECT_TRUE(workspace.requests.isEmpty());
    EXPECT_FALSE(links.theMessageWindow()->isVisible());
}

// The keys a reader types on (Enter, Space, Escape) never answer Open.
TEST_F(LinksTest, TypingKeysNeverOpen)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        WebLinks links;
        whileConfirming(
            links, [&] { links.privacyLinkGerman(); },
            [&](QDialog *window) {
                // Each key is sent twice, the second time to whatever has focus after the first. A
                // key that moved focus therefore cannot reach Open on its second press either.
                QWidget *focused = window->focusWidget() ? window->focusWidget() : window;
                QTest::keyClick(focused, key);
                QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key);
            });
        // Whether a key closed the window or left it for the helper to reject, no open request may
        // have been made.
        EXPECT_TRUE(workspace.requests.isEmpty());
    }
}

TEST_F(LinksTest, CopyKeepsTheWindowAndOkStillOpens)
{
    WebLinks links;
    bool stayedOpen = false;
    whileConfirming(
        links, [&] { links.releaseNotes_link(); },
        [&](QDialog *window) {
            // Copy puts the address on the pasteboard without closing the window, so the OK click
            // that follows still finds the window up.
            click(window, "button_copy");
            stayedOpen = window->isVisible();
            click(window, "button_ok");
        });
    const QString address =
        QStringLiteral("https://maker.test/en/Applications/Lorewick/Release%20Notes");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Pasteboard::general().text(), address);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().action, RecordingWorkspace::Action::OpenUrl);
    // The recorder keeps the URL in its display form; the URLs are the same.
    EXPECT_EQ(QUrl(workspace.requests.first().target), QUrl(address));
    // Comparing the encoded bytes checks that %20 reaches the workspace still encoded, not turned
    // into a space.
    EXPECT_EQ(QUrl(workspace.requests.first().target).toEncoded(), address.toUtf8());
}

TEST_F(LinksTest, OnlySecureWebAddressesAreOpened)
{
    UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
    WebLinks links;
    LogCapture log;
    // A local file, plain http, a script scheme and an https address with no host are all turned
    // away before the workspace.
    for (const char *address :
         {"file:///etc/passwd", "http://maker.test/", "javascript:alert(1)", "https://"})
        links.callURLString(QString::fromLatin1(address));
    EXPECT_TRUE(workspace.requests.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("only https addresses are opened")));
    // A full https address goes through, which shows the refusals above came from the scheme check
    // and not from the workspace.
    links.callURLString(QStringLiteral("https://maker.test/x"));
    EXPECT_EQ(workspace.requests.size(), 1);
}

} // namespace

TEST_F(LinksTest, ALinkNoApplicationOpensIsReported)
{
    ScriptedAlertPresenter alerts;
    UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
    WebLinks links;
    links.setOpenableSchemes({QStringLiteral("https")});
    // With result false the workspace reports failure. The request is still recorded, and then an
    // alert quotes the address exactly as given, %20 included.
    workspace.result = false;
    links.callURLString(QStringLiteral("https://example.org/page%201"));
    ASSERT_EQ(workspace.requests.size(), 1);
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(alerts.requests().first().informativeText.contains(
        QStringLiteral("https://example.org/page%201")));
    EXPECT_FALSE(alerts.requests().first().messageText.isEmpty());
    // Opened: nothing to say.
    workspace.result = true;
    links.callURLString(QStringLiteral("https://example.org/"));
    EXPECT_EQ(alerts.requests().size(), 1);
}

// When the desktop finds no program for the address only after a moment, the user
// is told then, in the same words.
TEST_F(LinksTest, AnAddressNoProgramTakesLaterIsReportedThen)
{
    // Declared here instead of using the fixture's, with nothingOpensLater set so the failure
    // arrives only after openAddress has returned.
    RecordingWorkspace workspace;
    ScriptedAlertPresenter alerts;
    workspace.nothingOpensLater = true;
    // openAddress reports success at first, because the failure comes later; no alert exists yet.
    EXPECT_TRUE(WebLinks::openAddress(QUrl(QStringLiteral("https://example.org/page"))));
    EXPECT_TRUE(alerts.requests().isEmpty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return alerts.requests().size() == 1; }, TestSupport::patienceMs))
        << alerts.requests().size();
    EXPECT_EQ(alerts.requests().first().messageText,
              StringsTable::text(QStringLiteral("WebLinks"), QStringLiteral("open_failed_title")));
    EXPECT_TRUE(alerts.requests().first().informativeText.contains("https://example.org/page"));
}
