#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class UpdateWindow;

// The update check: at launch (once the user agreed, asked on the second launch)
// and on demand from a menu item, the program fetches a small text file naming the
// latest version from the maker's download server and, when that version is newer
// than the running one, offers it in a UpdateWindow window.
//
// The download server is a build setting (WebLinks::LinkSettings::downloadHost);
// without one there is no menu item, no question and no check. The file is fetched
// over https only, on the GUI thread, and what it holds is shown or put into an
// address only once it reads as a version number (digits separated by dots).
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    // Settings.
    static constexpr const char *firstStartDoneKey = "Quendra_Updater_First_Start_Done";
    static constexpr const char *secondStartDoneKey = "Quendra_Updater_Second_Start_Done";
    static constexpr const char *autoCheckKey = "QUENDRA_UPDATER_AUTOCHECK";
    // A version to pass over silently. Read only: nothing in the program writes it.
    static constexpr const char *skippedVersionKey = "QUENDRA_UPDATER_LASTSKIP";

    // Keys of the record a check hands to the update window.
    static constexpr const char *AppName = "AppName";
    static constexpr const char *CurrentVersion = "CurrentVersion";
    static constexpr const char *AvailableVersion = "AvailableVersion";

    // The version file holds a version number and nothing else: anything longer is
    // not read.
    static constexpr qint64 maximumVersionFileSize = 256;
    static constexpr int standardTransferTimeoutMs = 20000;
    // Where the menu item goes in the menu it is given.
    static constexpr int menuItemIndex = 3;

    // "DE" when the interface language is German, else "EN"; the texts come from the
    // table "QuendraUpdate_" + that code.
    static QString currentLangCode();
    static QString stringTableForLangCode(const QString &langCode);
    // A text of that table; the English table's when the table lacks it (the German
    // table is found only while the strings are read in German).
    static QString localizedText(const QString &stringTable, const QString &key);

    // Whether this build names a usable download server.
    static bool isConfigured();
    // The server's address for `path`: https, the configured host (a port may follow
    // it); nothing when no usable host is configured.
    static std::optional<QUrl> serverUrlForPath(const QString &path);
    // For tests only: a loopback host is then reached over plain http, so that a test
    // can serve the version file itself. Every other host stays https.
    static void setAllowLoopbackHttpForTesting(bool allow);

    // The name as the record and the download file carry it: every "#" becomes
    // "Hash", every blank "-" ("My App" → "My-App").
    static QString appNameForBundleName(const QString &bundleName);
    // The server folder of the program: that name lower-cased ("my-app").
    static QString folderNameForBundleName(const QString &bundleName);
    // "/downloads/<folder>/<folder>.txt".
    static QString versionFilePath(const QString &bundleName);
    // "/downloads/<appName lower-cased>/<appName>-<version with "." and " " as "-">.zip".
    static QString downloadFilePath(const QString &appName, const QString &version);
    // Digits separated by single dots, nothing else ("3.10"; not "3.10\n", "v3", "").
    static bool isValidVersion(const QString &text);
    // Compares dotted versions part by part as whole numbers, a missing part counting
    // as 0: "3.9.1" < "3.10", "1.0" == "1.0.0". Negative, zero or positive.
    static int compareVersions(const QString &left, const QString &right);

    // The checker with its menu item inserted into `menu` (none when null or when no
    // server is configured). The item sends "manualCheck" along the responder chain.
    explicit UpdateChecker(QMenu *menu = nullptr, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Creates a checker, runs the launch logic and returns the checker, which the
    // caller keeps (it is a child of `parent`). Null when no server is configured:
    // then nothing is asked, stored or fetched.
    static UpdateChecker *checkForUpdates(QObject *parent, QMenu *menu = nullptr);
    // The launch logic: nothing on the first launch, the consent question on the
    // second, then a check when automatic checks are on.
    void runLaunchLogic();

    // A check when autoCheckKey is on.
    void autocheck();
    // A check that says so when there is nothing new.
    void manualCheck();
    // Starts fetching the version file; the answer is handled when it arrives.
    void performCheck(bool manual);
    // Opens an update window for the record (AppName, CurrentVersion, AvailableVersion).
    void launchUpdaterMainThreadWithDic(const QVariantMap &dic);
    void noNewVersion();

    UpdateWindow *updater() const { return updater_.get(); }
    QString langCode() const { return langCode_; }
    QString stringTable() const { return stringTable_; }

    // The running program as the check sees it (the bundle's name and version by
    // default); tests pose as other programs.
    QString bundleName() const { return bundleName_; }
    void setBundleNameForTesting(const QString &name) { bundleName_ = name; }
    QString currentVersion() const { return currentVersion_; }
    void setCurrentVersionForTesting(const QString &version) { currentVersion_ = version; }
    void setTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }

    // ---- For tests only: nothing in the program calls these ----
    // Whether a fetch is under way.
    bool isChecking() const { return pendingChecks_ > 0; }
    QAction *menuItem() const { return menuItem_.data(); }

Q_SIGNALS:
    // A fetch has been answered (or has failed) and its outcome shown.
    void checkFinished();

private:
    QString localized(const QString &key) const;
    void askForConsent();
    void handleVersionFile(bool manual, const QByteArray &body, bool oversized);

    std::unique_ptr<UpdateWindow> updater_;
    QString langCode_;
    QString stringTable_;
    QString bundleName_;
    QString currentVersion_;
    QPointer<QAction> menuItem_;
    QNetworkAccessManager *network_ = nullptr;
    int transferTimeoutMs_ = standardTransferTimeoutMs;
    int pendingChecks_ = 0;
};
