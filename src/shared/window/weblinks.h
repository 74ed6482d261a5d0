#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace Ui {
class WebLinks;
}

// Every web page the program opens goes through here: unless the user turned the
// question off (Warning_OpenURLInBrowser), a small modal window shows the address
// first, to open, copy or cancel. Made for one link and then discarded. Only
// https addresses are opened.
//
// The maker's web site, the store and this program's page names there are build
// settings; a link whose address is not configured opens nothing, and menus leave
// such actions out (isLinkActionAvailable).
class WebLinks : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *warningKey = "Warning_OpenURLInBrowser";

    enum class LinkAction {
        MakerMainPage,
        DiscoverProducts,
        SupportSupportpage,
        ProductPageLWKPluginsBundles,
        PrivacyEnglish,
        PrivacyGerman,
        AppStore,
        ProductPage,
        ReleaseNotes,
        MmdTerminalToolDownload,
    };

    // A row of the link table: this program's store path and page name.
    struct LinkRow
    {
        QString storePath;
        QString pageName;
    };

    // Where the links lead. The build's settings by default; empty means "not
    // configured".
    struct LinkSettings
    {
        QString makerHost;      // the maker's web site, a host name
        QString storeHost;      // the store's web site, a host name
        QString storePath;      // this program's path there: slug "/id" number
        QString pageName;       // this program's page name on the maker's site
        QString mmdReleasesUrl; // the MultiMarkdown releases page, an https address
        QString downloadHost;   // the maker's download server (update check), a host name
    };
    static LinkSettings buildLinkSettings();
    static LinkSettings linkSettings();
    // For tests: replaces the settings until called with nullopt.
    static void setLinkSettingsForTesting(const std::optional<LinkSettings> &settings);

    explicit WebLinks(QObject *parent = nullptr);
    ~WebLinks() override;

    // The row for a program by its executable name; nothing when that program has
    // no row (or its row is not configured in this build).
    static std::optional<LinkRow> linkRowForExecutable(const QString &executableName);
    // The address of a link kind ("APPSTORE", "PRODUCT", "RELEASENOTES") for the
    // running program, percent-encoded; nothing (after a beep and a log line) when
    // the kind or the program has no entry.
    static std::optional<QString> urlStringForLinkType(const QString &kind);
    // The address an action sends; nothing when this build has none for it.
    static std::optional<QString> urlStringForAction(LinkAction action);
    static bool isLinkActionAvailable(LinkAction action);

    // Opens the address at once when the warning is turned off, else asks first.
    void callURLString(const QString &urlString);
    // The schemes this object opens: "https" unless its maker allows more (a link in
    // a note may also be http or mailto). http and https need a host.
    void setOpenableSchemes(const QStringList &schemes) { openableSchemes_ = schemes; }
    // Shows the address in the confirm window and returns when it is closed.
    void runMessageWindowWithURLString(const QString &urlString);

    // Hands the address to the desktop's program for it. When no program takes it,
    // the user is told so, the same way for every address the program opens (links,
    // a web note's page, a mail to write): the alert names the address, without the
    // fields of a mail address (its subject and text). False when that is known at
    // once; when the desktop's opener finds no program only after a moment, the alert
    // comes then.
    static bool openAddress(const QUrl &url);
    QDialog *theMessageWindow() const { return theMessageWindow_.get(); }

public Q_SLOTS:
    void messageWindow_dismissWindowOK();
    void messageWindow_dismissWindowCancel();
    void copyLinkToClipboard();
    void callLinkURLType(const QString &kind);

    void privacyLinkEnglish();
    void privacyLinkGerman();
    void releaseNotes_link();
    void openMultiMarkdownDownloadPage();

private:
    void sendAction(LinkAction action);
    void openURLString(const QString &urlString) const;

    std::unique_ptr<QDialog> theMessageWindow_;
    std::unique_ptr<Ui::WebLinks> form_;
    QStringList openableSchemes_{QStringLiteral("https")};
};
