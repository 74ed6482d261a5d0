/*
 * Tests the update checker and its update window against VersionServer, a small HTTP server on a
 * loopback port inside the test process. The fixture resets user defaults, turns off the proxy,
 * fixes the language to English, allows plain HTTP to loopback and points the download host at the
 * server; TearDown undoes each of these settings. The groups cover how a bundle name becomes file
 * paths and a server address, version validation and comparison, the consent question over the
 * first launches, where the menu item goes, how each server answer or failure ends a check, and
 * what the update window shows and does. Alerts and opened addresses are read back from the
 * fixture's ScriptedAlertPresenter and RecordingWorkspace.
 */
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/recordingworkspace.h"
#include "shared/language.h"
#include "shared/window/weblinks.h"
#include "shell/updatechecker.h"
#include "shell/updatewindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Check = UpdateChecker;

// Turns a Latin-1 key constant into the QString form that the UserDefaults calls here take.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Serves the version file over plain HTTP on a loopback port: every request gets
// `response` (or nothing at all when `silent`), and the connection is closed.
class VersionServer : public QObject
{
public:
    VersionServer()
    {
        // Port 0 lets the system pick a free port, which port() and host() read back afterwards.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                // Parenting each socket to this object ties the socket's lifetime to the server's.
                socket->setParent(this);
                // A request may arrive in pieces, so every readyRead goes through serve, which
                // waits for the complete header before answering.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    static QByteArray ok(const QByteArray &body)
    {
        // The announced length tells the client where the body ends before the connection closes.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // No length announced: the body ends when the connection closes.
    static QByteArray unannounced(const QByteArray &body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
    }

    // Unless a test sets another answer, every request gets version 1.0.
    QByteArray response = ok("1.0");
    bool silent = false;
    // The path of each request received, in arrival order; tests count these and check where the
    // requests went.
    QStringList paths;

private:
    void serve(QTcpSocket *socket)
    {
        // pending_ keeps each socket's bytes so far, and a request is handled only once the blank
        // line that ends its headers has arrived.
        QByteArray &request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // The path is the second space-separated field of the request line; value(1) yields an
        // empty string when there is none.
        paths << QString::fromLatin1(request.split(' ').value(1));
        // A silent server records the path but neither answers nor closes, so the client must run
        // into its own timeout.
        if (silent)
            return;
        socket->write(response);
        // Closing after the write is also what ends a body sent without a length.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

class UpdaterCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        // The privacy pages open at once, without the confirm window.
        UserDefaults::standard().setBool(true, key(WebLinks::warningKey));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        Language::overridePreferredLanguagesForTesting(QStringList{QStringLiteral("en-GB")});
        StringsTable::setLanguage(QStringLiteral("en"));
        // Without this switch only https addresses are built, and VersionServer speaks plain HTTP.
        Check::setAllowLoopbackHttpForTesting(true);
        configure(server.host());
    }
    void TearDown() override
    {
        Check::setAllowLoopbackHttpForTesting(false);
        WebLinks::setLinkSettingsForTesting(std::nullopt);
        Language::overridePreferredLanguagesForTesting(std::nullopt);
        StringsTable::setLanguage(QStringLiteral("en"));
        UserDefaults::resetStandardForTesting();
    }

    static void configure(const QString &downloadHost, const QString &makerHost = {})
    {
        WebLinks::LinkSettings settings;
        settings.downloadHost = downloadHost;
        settings.makerHost = makerHost;
        WebLinks::setLinkSettingsForTesting(settings);
    }

    // Fixing the bundle name and version makes paths and comparisons predictable: My App becomes
    // My-App, with the version file at /downloads/my-app/my-app.txt.
    std::unique_ptr<Check> makeChecker(const QString &current, QMenu *menu = nullptr)
    {
        auto checker = std::make_unique<Check>(menu);
        checker->setBundleNameForTesting(QStringLiteral("My App"));
        checker->setCurrentVersionForTesting(current);
        return checker;
    }

    // Runs a check against the server and waits for its outcome; `requestsMade`
    // tells how many requests the checker made for it.
    //
    // They are counted where the checker makes them, not at the server: over plain
    // HTTP, as here, Qt's HTTP/1 channel sends a request once more when the answer
    // to it (one whose end is the closing of the connection) arrived before the
    // channel had finished its own sending, as a server in this very process can
    // manage under load. The server then sees two requests for one.
    void runCheck(Check &checker, bool manual)
    {
        auto *network = checker.findChild<QNetworkAccessManager *>();
        ASSERT_NE(network, nullptr);
        // Replies are counted as children of the checker's network manager before and after
        // performCheck, so the difference is what this call created.
        const qsizetype before = network->findChildren<QNetworkReply *>().size();
        QSignalSpy finished(&checker, &Check::checkFinished);
        checker.performCheck(manual);
        requestsMade = int(network->findChildren<QNetworkReply *>().size() - before);
        // The check must still be running when performCheck returns, since the answer arrives
        // later through the event loop, which finished.wait runs for up to 10 s.
        ASSERT_TRUE(checker.isChecking());
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_FALSE(checker.isChecking());
    }

    static bool windowShown(const Check &checker)
    {
        // Looks at the window only when the checker has made one, and gives false otherwise.
        return checker.updater() && checker.updater()->window()->isVisible();
    }

    VersionServer server;
    ScriptedAlertPresenter alerts;
    RecordingWorkspace workspace;
    int requestsMade = 0;
};

// --- addresses -------------------------------------------------------------------

struct NameRow
{
    const char *bundleName;
    const char *version;
    const char *appName;
    const char *versionFile;
    const char *download;
};

TEST(UpdaterAddresses, BuildsFolderFileAndArchiveNames)
{
    // Each row gives a bundle name and a version, then the expected app name, version file path
    // and archive path: spaces become dashes and # becomes Hash, the folder and version file use
    // the app name in lower case, and the archive keeps its case with the version's dots turned
    // into dashes, so 3.9.1 gives 3-9-1.
    const NameRow rows[] = {
        {"My App", "3.9.1", "My-App", "/downloads/my-app/my-app.txt",
         "/downloads/my-app/My-App-3-9-1.zip"},
        {"Lorewick", "1.10", "Lorewick", "/downloads/lorewick/lorewick.txt",
         "/downloads/lorewick/Lorewick-1-10.zip"},
        {"Note#Pad Pro", "2", "NoteHashPad-Pro", "/downloads/notehashpad-pro/notehashpad-pro.txt",
         "/downloads/notehashpad-pro/NoteHashPad-Pro-2.zip"},
    };
    for (const NameRow &row : rows) {
        SCOPED_TRACE(row.bundleName);
        const QString bundle = QString::fromUtf8(row.bundleName);
        const QString appName = Check::appNameForBundleName(bundle);
        EXPECT_EQ(appName, QString::fromUtf8(row.appName));
        EXPECT_EQ(Check::versionFilePath(bundle), QString::fromUtf8(row.versionFile));
        EXPECT_EQ(Check::downloadFilePath(appName, QString::fromUtf8(row.version)),
                  QString::fromUtf8(row.download));
    }
}

TEST(UpdaterAddresses, ServerIsHttpsOnTheConfiguredHostOnly)
{
    struct Row
    {
        const char *host;
        bool loopbackHttp;
        const char *expected; // null: not configured
    };
    // Each row gives the configured host, whether loopback HTTP is allowed, and the expected
    // address: surrounding spaces are trimmed, a port is kept, and a blank host or anything beyond
    // host and port gives no address and an unconfigured checker.
    const Row rows[] = {
        {"", false, nullptr},
        {"   ", false, nullptr},
        {"dl.example.org", false, "https://dl.example.org/downloads/x/x.txt"},
        {" dl.example.org ", false, "https://dl.example.org/downloads/x/x.txt"},
        {"dl.example.org:8443", false, "https://dl.example.org:8443/downloads/x/x.txt"},
        // Plain http only for a loopback host, and only when a test asks for it.
        {"dl.example.org", true, "https://dl.example.org/downloads/x/x.txt"},
        {"127.0.0.1:8080", false, "https://127.0.0.1:8080/downloads/x/x.txt"},
        {"127.0.0.1:8080", true, "http://127.0.0.1:8080/downloads/x/x.txt"},
        // A host name, nothing else.
        {"user@dl.example.org", false, nullptr},
        {"dl.example.org/evil", false, nullptr},
        {"dl example.org", false, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.host);
        WebLinks::LinkSettings settings;
        settings.downloadHost = QString::fromUtf8(row.host);
        WebLinks::setLinkSettingsForTesting(settings);
        Check::setAllowLoopbackHttpForTesting(row.loopbackHttp);
        const std::optional<QUrl> url =
            Check::serverUrlForPath(QStringLiteral("/downloads/x/x.txt"));
        if (row.expected) {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), QString::fromUtf8(row.expected));
            EXPECT_TRUE(Check::isConfigured());
        } else {
            // The streamed text is built only when the expectation fails, which is exactly when
            // url holds a value.
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
            EXPECT_FALSE(Check::isConfigured());
        }
    }
    // These tests have no fixture, so the loopback switch and the link settings are reset by hand.
    Check::setAllowLoopbackHttpForTesting(false);
    WebLinks::setLinkSettingsForTesting(std::nullopt);
}

// --- versions --------------------------------------------------------------------

TEST(UpdaterVersions, AcceptsOnlyDottedDigits)
{
    // Leading zeros as in 007 are accepted; an empty part, a letter, whitespace, a line end,
    // markup or a separator other than a dot is refused.
    for (const char *good : {"3", "3.10", "3.9.1", "10.0.0.1", "007"})
        EXPECT_TRUE(Check::isValidVersion(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", "3.", ".3", "3..1", "v3", "3.10\n", "3.10\r\n", " 3.1", "3.1 ",
                            "3-1", "<b>4</b>", "4.0\n<script>", "%1", "\xd9\xa3.\xd9\xa1"})
        EXPECT_FALSE(Check::isValidVersion(QString::fromUtf8(bad))) << bad;
}

TEST(UpdaterVersions, ComparesPartByPartAsNumbers)
{
    struct Row
    {
        const char *current;
        const char *available;
        int order; // sign of compareVersions(current, available)
    };
    const Row rows[] = {
        {"3.9.1", "3.10", -1}, // part by part, 9 < 10
        {"3.9", "3.9.1", -1},
        {"3.10", "3.9.1", 1},
        {"4.0", "3.10.5", 1},
        {"1.0", "1.0.0", 0}, // a missing part counts as 0
        {"1.01", "1.1", 0},
        {"2", "10", -1},
        {"1.0.0", "1.0.0", 0},
        {"1.99999999999999999999", "1.100000000000000000000", -1}, // beyond 64 bits
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.current) + " vs " + row.available);
        const int order = Check::compareVersions(QString::fromUtf8(row.current),
                                                 QString::fromUtf8(row.available));
        // Only the sign is compared, since (x > 0) - (x < 0) maps any result to -1, 0 or 1, and
        // the reversed call must give the opposite sign.
        EXPECT_EQ((order > 0) - (order < 0), row.order);
        const int reverse = Check::compareVersions(QString::fromUtf8(row.available),
                                                   QString::fromUtf8(row.current));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -row.order);
    }
}

// --- launches and consent ----------------------------------------------------------

struct Launch
{
    std::optional<int> answer; // the consent question is asked and answered so
    bool checks;               // a check runs
};

struct ConsentRow
{
    const char *name;
    const char *language;
    std::vector<Launch> launches;
    // Whether the second-start flag is stored as true once all launches have run.
    bool secondStartDone;
    std::optional<bool> autocheck; // nullopt: never stored
    const char *privacyPage;       // opened at some launch; null: none
};

class ConsentTest : public UpdaterCheckTest, public ::testing::WithParamInterface<ConsentRow>
{
};

TEST_P(ConsentTest, WalksTheLaunchesAsAnswered)
{
    const ConsentRow &row = GetParam();
    // A maker host is configured, which brings the privacy button into the question.
    configure(server.host(), QStringLiteral("maker.example"));
    Language::overridePreferredLanguagesForTesting(QStringList{QString::fromUtf8(row.language)});
    server.response = VersionServer::ok("0.1");

    int launchNumber = 0;
    for (const Launch &launch : row.launches) {
        SCOPED_TRACE(++launchNumber);
        // Counts are taken before each launch, so the checks below see only what this launch asked
        // and fetched.
        const qsizetype alertsBefore = alerts.requests().size();
        const qsizetype requestsBefore = server.paths.size();
        if (launch.answer)
            alerts.queueResponse(*launch.answer);

        // Each launch uses a new owner object that ends with its iteration.
        QObject owner;
        Check *checker = Check::checkForUpdates(&owner);
        ASSERT_NE(checker, nullptr);
        EXPECT_EQ(checker->isChecking(), launch.checks);
        if (checker->isChecking()) {
            QSignalSpy finished(checker, &Check::checkFinished);
            ASSERT_TRUE(finished.wait(10000));
        }
        // A launch that checks makes exactly one request, and one that doesn't makes none.
        EXPECT_EQ(server.paths.size() - requestsBefore, launch.checks ? 1 : 0);
        EXPECT_EQ(alerts.requests().size() - alertsBefore, launch.answer ? 1 : 0);
        // No queued answer may be left over, so the question was asked exactly when an answer was
        // queued.
        EXPECT_EQ(alerts.pendingResponses(), 0);
        // The first-start flag is stored from the very first launch on.
        EXPECT_TRUE(UserDefaults::standard().boolForKey(key(Check::firstStartDoneKey)));
    }

    const UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.boolForKey(key(Check::secondStartDoneKey)), row.secondStartDone);
    EXPECT_EQ(defaults.contains(key(Check::autoCheckKey)), row.autocheck.has_value());
    if (row.autocheck)
        EXPECT_EQ(defaults.boolForKey(key(Check::autoCheckKey)), *row.autocheck);
    if (row.privacyPage) {
        ASSERT_FALSE(workspace.requests.isEmpty());
        EXPECT_EQ(workspace.requests.first().target, QString::fromUtf8(row.privacyPage));
    } else {
        EXPECT_TRUE(workspace.requests.isEmpty());
    }
}

// Answers 1000, 1001 and 1002 stand for OK, No Thanks and Privacy Policy, as the row names show.
// The first launch never asks; OK stores automatic checks and checks then and at later launches,
// No Thanks stores false and never checks, and Privacy opens the page for the preferred language,
// German for de-AT, stores no answer and asks again at the next launch.
INSTANTIATE_TEST_SUITE_P(
    Launches, ConsentTest,
    ::testing::Values(
        ConsentRow{
            "FirstLaunchAsksNothing", "en", {{std::nullopt, false}}, false, std::nullopt, nullptr},
        ConsentRow{"OkChecksAtOnceAndAtEveryLaunch",
                   "en",
                   {{std::nullopt, false}, {1000, true}, {std::nullopt, true}},
                   true,
                   true,
                   nullptr},
        ConsentRow{"NoThanksNeverChecks",
                   "en",
                   {{std::nullopt, false}, {1001, false}, {std::nullopt, false}},
                   true,
                   false,
                   nullptr},
        ConsentRow{"PrivacyAsksAgainNextLaunch",
                   "en",
                   {{std::nullopt, false}, {1002, false}, {1000, true}},
                   true,
                   true,
                   "https://maker.example/en/Privacy"},
        ConsentRow{"PrivacyInGerman",
                   "de-AT",
                   {{std::nullopt, false}, {1002, false}},
                   false,
                   std::nullopt,
                   "https://maker.example/de/Datenschutz"}),
    [](const ::testing::TestParamInfo<ConsentRow> &info) { return info.param.name; });

TEST_F(UpdaterCheckTest, TheQuestionNamesTheProgramAndOffersPrivacyOnlyWhenConfigured)
{
    // With the first-start flag already stored, this call counts as the second launch, the one
    // that asks.
    UserDefaults::standard().setBool(true, key(Check::firstStartDoneKey));
    alerts.queueResponse(1001);
    QObject owner;
    Check::checkForUpdates(&owner);
    ASSERT_EQ(alerts.requests().size(), 1);
    const AlertRequest &plain = alerts.requests().at(0);
    EXPECT_EQ(plain.messageText, QStringLiteral("Check for updates automatically?"));
    // The informative text opens with the program's name.
    EXPECT_TRUE(plain.informativeText.startsWith(QStringLiteral("Should Lorewick look for")));
    // No privacy page in this build: no button that would open nothing.
    EXPECT_EQ(plain.buttonTitles,
              (QStringList{QStringLiteral("OK"), QStringLiteral("No, Thanks")}));

    // Clearing the second-start flag makes the next call ask again, this time with a maker host
    // configured.
    UserDefaults::standard().setBool(false, key(Check::secondStartDoneKey));
    configure(server.host(), QStringLiteral("maker.example"));
    alerts.queueResponse(1001);
    Check::checkForUpdates(&owner);
    ASSERT_EQ(alerts.requests().size(), 2);
    EXPECT_EQ(alerts.requests().at(1).buttonTitles,
              (QStringList{QStringLiteral("OK"), QStringLiteral("No, Thanks"),
                           QStringLiteral("Privacy Policy")}));
}

TEST_F(UpdaterCheckTest, WithoutAServerThereIsNoItemNoQuestionAndNoCheck)
{
    // An empty download host leaves checking unconfigured: checkForUpdates returns null, adds no
    // menu item, asks nothing and stores no second-start flag.
    configure(QString());
    UserDefaults::standard().setBool(true, key(Check::firstStartDoneKey));
    QMenu help;
    help.addAction(QStringLiteral("Help"));
    QObject owner;
    EXPECT_EQ(Check::checkForUpdates(&owner, &help), nullptr);
    EXPECT_EQ(help.actions().size(), 1);
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(UserDefaults::standard().contains(key(Check::secondStartDoneKey)));

    // A checker made anyway fetches nothing.
    Check checker(&help);
    EXPECT_EQ(checker.menuItem(), nullptr);
    // manualCheck on an unconfigured checker neither starts a check nor reaches the server.
    checker.manualCheck();
    EXPECT_FALSE(checker.isChecking());
    EXPECT_TRUE(server.paths.isEmpty());
}

TEST_F(UpdaterCheckTest, TheMenuItemGoesFourthInItsMenu)
{
    QMenu menu;
    for (int i = 0; i < 5; ++i)
        menu.addAction(QStringLiteral("item %1").arg(i));
    {
        Check checker(&menu);
        ASSERT_NE(checker.menuItem(), nullptr);
        // In a menu long enough, the item is inserted at menuItemIndex and carries the English
        // title.
        EXPECT_EQ(menu.actions().indexOf(checker.menuItem()), Check::menuItemIndex);
        EXPECT_EQ(checker.menuItem()->text(), QStringLiteral("Check for Updates…"));
    }
    // The item leaves with its checker.
    EXPECT_EQ(menu.actions().size(), 5);

    QMenu shortMenu;
    shortMenu.addAction(QStringLiteral("Help"));
    // Both the preferred language and the strings table are German, so the checker's code is DE,
    // its table Updater_DE and the item's text German.
    Language::overridePreferredLanguagesForTesting(QStringList{QStringLiteral("de-DE")});
    StringsTable::setLanguage(QStringLiteral("de"));
    Check german(&shortMenu);
    EXPECT_EQ(german.langCode(), QStringLiteral("DE"));
    EXPECT_EQ(german.stringTable(), QStringLiteral("Updater_DE"));
    // A menu with a single action is too short for menuItemIndex, so the item is appended at the
    // end.
    ASSERT_EQ(shortMenu.actions().size(), 2);
    EXPECT_EQ(shortMenu.actions().last(), german.menuItem());
    EXPECT_EQ(german.menuItem()->text(), QStringLiteral("Nach Updates suchen …"));
}

// --- the check against the server --------------------------------------------------

struct OutcomeRow
{
    const char *name;
    const char *current;
    QByteArray response;
    bool manual;
    // A version stored as skipped before the check runs.
    const char *lastSkip; // null: not stored
    bool window;
    bool noUpdateAlert;
};

class OutcomeTest : public UpdaterCheckTest, public ::testing::WithParamInterface<OutcomeRow>
{
};

TEST_P(OutcomeTest, OffersOnlyANewerVersion)
{
    const OutcomeRow &row = GetParam();
    server.response = row.response;
    if (row.lastSkip)
        UserDefaults::standard().setString(QString::fromUtf8(row.lastSkip),
                                           key(Check::skippedVersionKey));
    auto checker = makeChecker(QString::fromUtf8(row.current));
    runCheck(*checker, row.manual);

    // Exactly one request per check, counted at the checker as runCheck describes; the server may
    // still see more, so every path it received is checked instead of their number.
    EXPECT_EQ(requestsMade, 1);
    ASSERT_FALSE(server.paths.isEmpty());
    for (const QString &path : std::as_const(server.paths))
        EXPECT_EQ(path, QStringLiteral("/downloads/my-app/my-app.txt"));
    EXPECT_EQ(windowShown(*checker), row.window);
    // The up-to-date alert appears only for a manual check that offers nothing, whether the
    // version found is equal, older, skipped or rejected.
    ASSERT_EQ(alerts.requests().size(), row.noUpdateAlert ? 1 : 0);
    if (row.noUpdateAlert) {
        const AlertRequest &alert = alerts.requests().first();
        EXPECT_EQ(alert.style, AlertStyle::Informational);
        EXPECT_EQ(alert.messageText, QStringLiteral("You're up to date"));
        EXPECT_EQ(alert.informativeText, QStringLiteral("There is no newer version available."));
    }
}

// A newer version opens the window; an equal or older one, or one stored as skipped, stays silent
// at launch and gives the alert on demand. 3.10 against 3.10.0 counts as equal, and a skip hides
// only the version it names. Markup, a line end, an empty body or a body beyond the size limit,
// announced or streamed, is rejected, while a small body without a length is accepted.
INSTANTIATE_TEST_SUITE_P(
    Server, OutcomeTest,
    ::testing::Values(
        OutcomeRow{"NewerOffered", "3.9.1", VersionServer::ok("3.10"), false, nullptr, true, false},
        OutcomeRow{"NewerOfferedOnDemand", "3.9", VersionServer::ok("3.9.1"), true, nullptr, true,
                   false},
        OutcomeRow{"SameSilentAtLaunch", "3.10", VersionServer::ok("3.10"), false, nullptr, false,
                   false},
        OutcomeRow{"SameSaidOnDemand", "3.10", VersionServer::ok("3.10.0"), true, nullptr, false,
                   true},
        OutcomeRow{"OlderSaidOnDemand", "4.0", VersionServer::ok("3.10.5"), true, nullptr, false,
                   true},
        OutcomeRow{"SkippedSilentAtLaunch", "3.9", VersionServer::ok("3.10"), false, "3.10", false,
                   false},
        OutcomeRow{"SkippedSaidOnDemand", "3.9", VersionServer::ok("3.10"), true, "3.10", false,
                   true},
        OutcomeRow{"OtherSkipStillOffered", "3.9", VersionServer::ok("3.10"), false, "3.9.5", true,
                   false},
        // What the server sends must be a version number before it is shown.
        OutcomeRow{"HtmlRejected", "1.0", VersionServer::ok("<b>9.9</b>"), true, nullptr, false,
                   true},
        OutcomeRow{"LineEndRejected", "1.0", VersionServer::ok("9.9\n"), true, nullptr, false,
                   true},
        OutcomeRow{"EmptyRejected", "1.0", VersionServer::ok(""), false, nullptr, false, false},
        OutcomeRow{"AnnouncedOversizeRejected", "1.0", VersionServer::ok(QByteArray(4096, '9')),
                   true, nullptr, false, true},
        OutcomeRow{"StreamedOversizeRejected", "1.0",
                   VersionServer::unannounced("9." + QByteArray(100000, '9')), true, nullptr, false,
                   true},
        OutcomeRow{"UnannouncedSmallAccepted", "1.0", VersionServer::unannounced("1.1"), false,
                   nullptr, true, false}),
    [](const ::testing::TestParamInfo<OutcomeRow> &info) { return info.param.name; });

TEST_F(UpdaterCheckTest, OversizedFilesAreNotReadToTheEnd)
{
    // Announces a 4096-byte body, far beyond the 256-byte limit that the log message must name;
    // the check ends with no window.
    server.response = VersionServer::ok(QByteArray(4096, '9'));
    auto checker = makeChecker(QStringLiteral("1.0"));
    LogCapture log;
    runCheck(*checker, false);
    EXPECT_TRUE(log.contains(QStringLiteral("larger than 256 bytes")));
    EXPECT_EQ(checker->updater(), nullptr);
}

TEST_F(UpdaterCheckTest, FailuresAreLoggedAndShowNothingEvenOnDemand)
{
    struct Row
    {
        const char *name;
        QByteArray response;
        bool silent;
    };
    // A 404 carrying a valid-looking body, a 500, a close with no answer and a server that never
    // answers must each log the failure and show neither window nor alert, even though every check
    // here is manual.
    const Row rows[] = {
        {"NotFound",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nConnection: close\r\n\r\n9.9.9", false},
        {"ServerError", "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         false},
        {"ClosedWithoutAnswer", QByteArray(), false},
        {"NeverAnswers", QByteArray(), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.response = row.response;
        server.silent = row.silent;
        auto checker = makeChecker(QStringLiteral("1.0"));
        // A short transfer timeout keeps the never-answering case brief.
        checker->setTransferTimeout(300);
        LogCapture log;
        runCheck(*checker, true);
        // When this fails, every captured log message is printed to show what was logged instead.
        EXPECT_TRUE(log.contains(QStringLiteral("Commection Failed: ")))
            << log.messages().join('\n').toStdString();
        EXPECT_EQ(checker->updater(), nullptr);
        EXPECT_TRUE(alerts.requests().isEmpty());
    }
}

TEST_F(UpdaterCheckTest, UnreachableServerShowsNothing)
{
    quint16 closedPort = 0;
    {
        // The probe listens and is destroyed at the end of this block, leaving a loopback port
        // that nothing listens on, so the connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    configure(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    auto checker = makeChecker(QStringLiteral("1.0"));
    LogCapture log;
    runCheck(*checker, true);
    EXPECT_TRUE(log.contains(QStringLiteral("Commection Failed: ")));
    EXPECT_EQ(checker->updater(), nullptr);
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// --- the update window ---------------------------------------------------------------

TEST_F(UpdaterCheckTest, TheWindowTellsTheVersionsAsPlainText)
{
    // 3.10 is newer than 3.9.1, since 10 is greater than 9, so this check opens the window.
    server.response = VersionServer::ok("3.10");
    auto checker = makeChecker(QStringLiteral("3.9.1"));
    runCheck(*checker, false);
    UpdateWindow *window = checker->updater();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->appName(), QStringLiteral("My-App"));
    EXPECT_EQ(window->currentVersion(), QStringLiteral("3.9.1"));
    EXPECT_EQ(window->availableVersion(), QStringLiteral("3.10"));
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("My-App Updates"));
    EXPECT_EQ(window->textField_Title()->text(),
              QStringLiteral("A new version of My-App is available!"));
    EXPECT_EQ(window->textField_GreetMessage()->text(),
              QStringLiteral("Version 3.10 is now available; you have version 3.9.1. Would you "
                             "like to download it now?"));
    // Both labels use plain text, so markup in a name or version would show as typed.
    EXPECT_EQ(window->textField_Title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->textField_GreetMessage()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->button_download()->text(), QStringLiteral("Download"));
    // No release-notes page in this build.
    EXPECT_TRUE(window->button_releasenotes()->isHidden());
}

TEST_F(UpdaterCheckTest, GermanUsersReadTheGermanTable)
{
    // The window is built straight from a record of app name, current and available version,
    // without any check.
    const QVariantMap record{{key(Check::AppName), QStringLiteral("My-App")},
                             {key(Check::CurrentVersion), QStringLiteral("1.0")},
                             {key(Check::AvailableVersion), QStringLiteral("1.1")}};
    Language::overridePreferredLanguagesForTesting(QStringList{QStringLiteral("de-CH")});
    StringsTable::setLanguage(QStringLiteral("de"));
    auto german = UpdateWindow::launchUpdaterWithAppDic(record);
    EXPECT_EQ(german->stringTable(), QStringLiteral("Updater_DE"));
    EXPECT_EQ(german->textField_GreetMessage()->text(),
              QStringLiteral("Version 1.1 ist jetzt verfügbar, Sie haben Version 1.0. Möchten Sie "
                             "sie jetzt laden?"));
    EXPECT_EQ(german->button_later()->text(), QStringLiteral("Später erinnern"));

    // Strings read in another language than the one asked for: English texts, never
    // bare keys.
    StringsTable::setLanguage(QStringLiteral("en"));
    auto fallback = UpdateWindow::launchUpdaterWithAppDic(record);
    // The language code still follows the German preference while the texts come from the English
    // table.
    EXPECT_EQ(fallback->langCode(), QStringLiteral("DE"));
    EXPECT_EQ(fallback->button_later()->text(), QStringLiteral("Remind Me Later"));
}

TEST_F(UpdaterCheckTest, TheCheckBoxMirrorsAndStoresAutomaticChecks)
{
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        // The stored setting decides the box's first state, and a click stores the opposite value.
        UserDefaults::standard().setBool(automatic, key(Check::autoCheckKey));
        auto window = UpdateWindow::launchUpdaterWithAppDic(
            {{key(Check::AppName), QStringLiteral("My-App")},
             {key(Check::CurrentVersion), QStringLiteral("1.0")},
             {key(Check::AvailableVersion), QStringLiteral("1.1")}});
        QCheckBox *box = window->checkbox_doNotCheckAutomatically();
        EXPECT_EQ(box->isChecked(), automatic);
        box->click();
        EXPECT_EQ(UserDefaults::standard().boolForKey(key(Check::autoCheckKey)), !automatic);
    }
}

TEST_F(UpdaterCheckTest, DownloadOpensTheArchiveAndLaterOnlyCloses)
{
    configure(QStringLiteral("dl.example.org"));
    const QVariantMap record{{key(Check::AppName), QStringLiteral("My-App")},
                             {key(Check::CurrentVersion), QStringLiteral("3.9")},
                             {key(Check::AvailableVersion), QStringLiteral("3.10.2")}};

    auto later = UpdateWindow::launchUpdaterWithAppDic(record);
    ASSERT_TRUE(later->window()->isVisible());
    // The whole stored domain is compared, so Later may change no setting at all.
    const QVariantMap before = UserDefaults::standard().persistentDomain();
    later->button_later()->click();
    EXPECT_FALSE(later->window()->isVisible());
    EXPECT_EQ(UserDefaults::standard().persistentDomain(), before);
    EXPECT_TRUE(workspace.requests.isEmpty());

    auto download = UpdateWindow::launchUpdaterWithAppDic(record);
    download->button_download()->click();
    EXPECT_FALSE(download->window()->isVisible());
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().action, RecordingWorkspace::Action::OpenUrl);
    // The archive path is built under the configured host, with 3.10.2 turned into 3-10-2.
    EXPECT_EQ(workspace.requests.first().target,
              QStringLiteral("https://dl.example.org/downloads/my-app/My-App-3-10-2.zip"));

    // A version that is no version number never becomes an address.
    auto odd = UpdateWindow::launchUpdaterWithAppDic(
        {{key(Check::AppName), QStringLiteral("My-App")},
         {key(Check::AvailableVersion), QStringLiteral("3.1/../../x")}});
    odd->button_download()->click();
    // The invalid version opens nothing, so the count stays at the single earlier request.
    EXPECT_EQ(workspace.requests.size(), 1);
}

TEST_F(UpdaterCheckTest, EachNewVersionFoundOpensAFreshWindow)
{
    server.response = VersionServer::ok("2.0");
    auto checker = makeChecker(QStringLiteral("1.0"));
    runCheck(*checker, false);
    // The QPointer becomes null once its dialog is destroyed, which shows that the second find
    // replaced the first window.
    QPointer<QDialog> first = checker->updater()->window();
    server.response = VersionServer::ok("2.1");
    runCheck(*checker, true);
    ASSERT_NE(checker->updater(), nullptr);
    EXPECT_EQ(checker->updater()->availableVersion(), QStringLiteral("2.1"));
    EXPECT_TRUE(first.isNull());
    // A manual check that finds a newer version opens the window and shows no up-to-date alert.
    EXPECT_TRUE(alerts.requests().isEmpty());
}

} // namespace
