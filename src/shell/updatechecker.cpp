/*
 * Checks a download server for a newer version of the running program. Launch state lives in the
 * standard user defaults: the first launch only sets a flag, the second asks for consent, and
 * later launches check when automatic checks are on. performCheck builds an address from the
 * configured host, fetches the version file asynchronously, and stops reading once the file
 * exceeds 256 bytes. The finished handler passes the body to handleVersionFile, which opens an
 * UpdateWindow or shows a no-update notice, and then emits checkFinished. Texts come from a
 * strings table picked once, in the constructor, from the interface language.
 */
#include "shell/updatechecker.h"

#include "editor/responderchain.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/language.h"
#include "shared/window/alerthelper.h"
#include "shared/window/weblinks.h"
#include "shell/updatewindow.h"

#include <QAction>
#include <QHostAddress>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

bool &loopbackHttpAllowed()
{
    // A function-local static shared by the whole process; false until
    // setAllowLoopbackHttpForTesting sets it.
    static bool allowed = false;
    return allowed;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The parts of a dotted version as digit strings without leading zeros ("" for 0),
// so that parts of any length compare without overflowing. A part that does not
// start with digits counts as 0.
QStringList versionParts(const QString &version)
{
    QStringList parts;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits) >= QLatin1Char('0') &&
               part.at(digits) <= QLatin1Char('9'))
            ++digits;
        qsizetype start = 0;
        while (start < digits && part.at(start) == QLatin1Char('0'))
            ++start;
        // Examples: "3.010" gives "3" and "10", "0" gives "", and "2b" gives "2".
        parts << part.mid(start, digits - start);
    }
    return parts;
}

int compareParts(const QString &left, const QString &right)
{
    // With no leading zeros, a longer digit string is the larger number: "10" against "9" gives 1.
    // Equal lengths compare character by character, so "12" against "19" is negative.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

} // namespace

QString UpdateChecker::currentLangCode()
{
    // Every language other than "de" falls back to English.
    return Language::getLanguage() == QLatin1String("de") ? QStringLiteral("DE")
                                                          : QStringLiteral("EN");
}

QString UpdateChecker::stringTableForLangCode(const QString &langCode)
{
    // "DE" gives "Updater_DE".
    return QStringLiteral("Updater_%1").arg(langCode);
}

QString UpdateChecker::localizedText(const QString &stringTable, const QString &textKey)
{
    const QString text = StringsTable::text(stringTable, textKey);
    // A result equal to the key counts as missing, so the English table is tried next.
    if (text != textKey)
        return text;
    return StringsTable::text(stringTableForLangCode(QStringLiteral("EN")), textKey);
}

std::optional<QUrl> UpdateChecker::serverUrlForPath(const QString &path)
{
    // A blank host yields no address, which means no menu item and no check.
    const QString host = WebLinks::linkSettings().downloadHost.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // StrictMode parsing accepts a host with a port, such as "host:8443".
    url.setAuthority(host, QUrl::StrictMode);
    // A host name (and port) only: user names or anything beyond the host are refused.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // Plain http only when the test switch is on and the host is loopback.
    if (loopbackHttpAllowed() && isLoopbackHost(url.host()))
        url.setScheme(QStringLiteral("http"));
    url.setPath(path);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool UpdateChecker::isConfigured()
{
    // Builds the root address just to test whether the host is usable.
    return serverUrlForPath(QStringLiteral("/")).has_value();
}

void UpdateChecker::setAllowLoopbackHttpForTesting(bool allow)
{
    loopbackHttpAllowed() = allow;
}

QString UpdateChecker::appNameForBundleName(const QString &bundleName)
{
    QString name = bundleName;
    // "My #App" becomes "My HashApp", then "My-HashApp".
    name.replace(QLatin1Char('#'), QLatin1String("Hash"));
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return name;
}

QString UpdateChecker::folderNameForBundleName(const QString &bundleName)
{
    return appNameForBundleName(bundleName).toLower();
}

QString UpdateChecker::versionFilePath(const QString &bundleName)
{
    const QString folder = folderNameForBundleName(bundleName);
    // The folder appears twice: "My App" gives "/downloads/my-app/my-app.txt".
    return QStringLiteral("/downloads/%1/%2.txt").arg(folder, folder);
}

QString UpdateChecker::downloadFilePath(const QString &appName, const QString &version)
{
    QString versionPart = version;
    versionPart.replace(QLatin1Char('.'), QLatin1Char('-'));
    versionPart.replace(QLatin1Char(' '), QLatin1Char('-'));
    // ("My-App", "3.1 beta") gives "/downloads/my-app/My-App-3-1-beta.zip".
    return QStringLiteral("/downloads/%1/%2-%3.zip").arg(appName.toLower(), appName, versionPart);
}

bool UpdateChecker::isValidVersion(const QString &text)
{
    // ASCII digits only: ICU's \d would let other scripts' digits through.
    static const Regex version(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return version.matchesEntirely(text);
}

int UpdateChecker::compareVersions(const QString &left, const QString &right)
{
    const QStringList leftParts = versionParts(left);
    const QStringList rightParts = versionParts(right);
    // Beyond a list's end, value(i) returns "", the same as a zero part, so "1.0" against "1.0.0"
    // compares equal.
    const qsizetype count = std::max(leftParts.size(), rightParts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int order = compareParts(leftParts.value(i), rightParts.value(i));
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

UpdateChecker::UpdateChecker(QMenu *menu, QObject *parent)
    : QObject(parent), langCode_(currentLangCode()),
      stringTable_(stringTableForLangCode(langCode_)), bundleName_(Bundle::name()),
      currentVersion_(Bundle::version()), network_(new QNetworkAccessManager(this))
{
    if (menu && isConfigured()) {
        QAction *item = ResponderChain::makeAction(
            localized(QStringLiteral("QuendraUpdate_MENU_ITEM")), "manualCheck", menu);
        const QList<QAction *> items = menu->actions();
        // With fewer than four actions, value returns nullptr and insertAction appends the item at
        // the end.
        menu->insertAction(items.value(menuItemIndex, nullptr), item);
        menuItem_ = item;
    }
}

UpdateChecker::~UpdateChecker()
{
    // The QPointer is null if the menu has already deleted the action.
    delete menuItem_.data();
}

UpdateChecker *UpdateChecker::checkForUpdates(QObject *parent, QMenu *menu)
{
    // Checked before construction, so with no server nothing is written to the defaults.
    if (!isConfigured())
        return nullptr;
    auto *checker = new UpdateChecker(menu, parent);
    checker->runLaunchLogic();
    return checker;
}

void UpdateChecker::runLaunchLogic()
{
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.boolForKey(key(firstStartDoneKey))) {
        // Nobody is asked anything on the very first launch.
        defaults.setBool(true, key(firstStartDoneKey));
        return;
    }
    // Until an answer is stored, the question comes at every launch after the first.
    if (!defaults.boolForKey(key(secondStartDoneKey))) {
        askForConsent();
        return;
    }
    autocheck();
}

void UpdateChecker::askForConsent()
{
    // Only "#" is replaced for the message; blanks stay, unlike in appNameForBundleName.
    const QString name = QString(bundleName_).replace(QLatin1Char('#'), QLatin1String("Hash"));
    const QString title = localized(QStringLiteral("QuendraUpdate_QUESTION_TITLE"));
    const QString message = localized(QStringLiteral("QuendraUpdate_QUESTION_MESSAGE")).arg(name);
    const QString ok = QStringLiteral("OK");
    const QString noThanks = localized(QStringLiteral("QuendraUpdate_NOTHANKS_BUTTON"));
    const bool german = langCode_ == QLatin1String("DE");
    const WebLinks::LinkAction privacy =
        german ? WebLinks::LinkAction::PrivacyGerman : WebLinks::LinkAction::PrivacyEnglish;
    // A build without a privacy page leaves its button out rather than offer nothing.
    const bool offerPrivacy = WebLinks::isLinkActionAvailable(privacy);
    // First button is OK, second "no thanks", third the optional privacy page.
    const AlertButtonReturn answer =
        offerPrivacy ? AlertHelper::warningWithTitle(
                           title, message, ok, noThanks,
                           localized(QStringLiteral("QuendraUpdate_PRIVACY_BUTTON")))
                     : AlertHelper::warningWithTitle(title, message, ok, noThanks);

    UserDefaults &defaults = UserDefaults::standard();
    switch (answer) {
    case AlertFirstButtonReturn:
        defaults.setBool(true, key(autoCheckKey));
        defaults.setBool(true, key(secondStartDoneKey));
        autocheck();
        break;
    case AlertSecondButtonReturn:
        defaults.setBool(false, key(autoCheckKey));
        defaults.setBool(true, key(secondStartDoneKey));
        break;
    case AlertThirdButtonReturn: {
        // Nothing is stored: the question comes again at the next launch.
        WebLinks links;
        if (german)
            links.privacyLinkGerman();
        else
            links.privacyLinkEnglish();
        break;
    }
    // Any other answer stores nothing, so the question comes again next launch.
    default:
        break;
    }
}

void UpdateChecker::autocheck()
{
    if (UserDefaults::standard().boolForKey(key(autoCheckKey)))
        performCheck(false);
}

void UpdateChecker::manualCheck()
{
    performCheck(true);
}

void UpdateChecker::performCheck(bool manual)
{
    // The address is rebuilt for each check, so the host is read afresh.
    const std::optional<QUrl> url = serverUrlForPath(versionFilePath(bundleName_));
    if (!url) {
        Log::message(QStringLiteral("No update check: no download server is configured"));
        return;
    }
    QNetworkRequest request(*url);
    // This redirect policy refuses redirects from https to http; AlwaysNetwork skips any cached
    // copy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(transferTimeoutMs_);

    QNetworkReply *reply = network_->get(request);
    // Lowered again in the finished handler, which isChecking reads.
    ++pendingChecks_;
    // The body is taken in as it arrives and the transfer is cut off as soon as it
    // is plainly more than a version number.
    auto body = std::make_shared<QByteArray>();
    // Shared pointers let the three handlers share the body and the flag after this method
    // returns.
    auto oversized = std::make_shared<bool>(false);
    // Runs at most once; the abort it causes ends the reply with an error that the finished
    // handler ignores because oversized is set.
    auto cutOff = [reply, oversized] {
        if (*oversized)
            return;
        *oversized = true;
        if (reply->isRunning())
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, cutOff] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length above 256 stops the transfer before any body is read.
        if (length.isValid() && length.toLongLong() > maximumVersionFileSize)
            cutOff();
    });
    auto take = [reply, body, cutOff] {
        // After an abort the reply is closed and nothing more is read.
        if (!reply->isOpen())
            return;
        // Asks only for what is missing to reach 257 bytes: with 200 stored, at most 57; reaching
        // 257 proves the file is too long.
        body->append(reply->read(maximumVersionFileSize + 1 - body->size()));
        if (body->size() > maximumVersionFileSize)
            cutOff();
    };
    connect(reply, &QNetworkReply::readyRead, this, take);
    connect(reply, &QNetworkReply::finished, this, [this, reply, manual, body, oversized, take] {
        // deleteLater, because the reply is still emitting this signal.
        reply->deleteLater();
        --pendingChecks_;
        // A real network failure is only logged; even a manual check shows no notice.
        if (!*oversized && reply->error() != QNetworkReply::NoError) {
            Log::message(QStringLiteral("Commection Failed: %1 ").arg(reply->errorString()));
            Q_EMIT checkFinished();
            return;
        }
        if (!*oversized)
            take();
        handleVersionFile(manual, *body, *oversized);
        Q_EMIT checkFinished();
    });
}

void UpdateChecker::handleVersionFile(bool manual, const QByteArray &body, bool oversized)
{
    // An oversized body is discarded entirely.
    const QString available = oversized ? QString() : QString::fromUtf8(body);
    bool newer = false;
    if (oversized) {
        Log::message(QStringLiteral("Update check: the version file is larger than %1 bytes; "
                                    "ignored")
                         .arg(maximumVersionFileSize));
    } else if (!isValidVersion(available)) {
        // Like a file that names no version: never newer.
        Log::message(QStringLiteral("Update check: the version file holds no version number"));
    } else {
        // Only a strictly older running version counts: "3.9.1" against "3.10" gives -1, so newer.
        newer = compareVersions(currentVersion_, available) < 0;
    }

    if (newer) {
        const std::optional<QString> skipped =
            UserDefaults::standard().optionalString(key(skippedVersionKey));
        // The skipped version must match as a string, so a skipped "3.10" does not hide "3.10.0".
        if (!skipped || *skipped != available) {
            launchUpdaterMainThreadWithDic({
                {key(AppName), appNameForBundleName(bundleName_)},
                {key(CurrentVersion), currentVersion_},
                {key(AvailableVersion), available},
            });
            // When a window opens, even a manual check shows no notice.
            return;
        }
    }
    // A manual check reports "nothing new" for an older, equal, skipped, unreadable or oversized
    // file; an automatic check stays silent.
    if (manual)
        noNewVersion();
}

void UpdateChecker::launchUpdaterMainThreadWithDic(const QVariantMap &dic)
{
    // Assigning replaces the unique_ptr, which destroys any window an earlier check opened.
    updater_ = UpdateWindow::launchUpdaterWithAppDic(dic);
}

void UpdateChecker::noNewVersion()
{
    AlertHelper::informalWithTitle(localized(QStringLiteral("QuendraUpdate_NOUPDATE_TITLE")),
                                   localized(QStringLiteral("QuendraUpdate_NOUPDATE_TEXT")));
}

QString UpdateChecker::localized(const QString &textKey) const
{
    // Uses the table chosen at construction, even if the language changes later.
    return localizedText(stringTable_, textKey);
}
