/*
 * Works out the program's web addresses from build-time host and path settings and opens them
 * through the desktop, after an optional confirmation dialog. An address comes either from a link
 * kind (APPSTORE, PRODUCT, RELEASENOTES) resolved by addressForKind() or from a LinkAction;
 * sendAction() and callLinkURLType() both lead into callURLString(), which opens at once when the
 * setting under warningKey is true and otherwise shows the dialog, where OK opens, Copy puts the
 * address on the clipboard and Cancel closes. openURLString() admits only the schemes in
 * openableSchemes_, and openAddress() warns when nothing opened. Tests may replace the build
 * settings through a static override.
 */
#include "shared/window/weblinks.h"

#include "shared/window/alerthelper.h"

#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/pasteboard.h"
#include "platform/window/workspace.h"

#include "ui_weblinks.h"

#include <QApplication>
#include <QUrl>

// The addresses are build settings (see CMakeLists.txt); empty means not configured.
#ifndef LOREWICK_MAKER_HOST
#define LOREWICK_MAKER_HOST ""
#endif
#ifndef LOREWICK_STORE_HOST
#define LOREWICK_STORE_HOST ""
#endif
#ifndef LOREWICK_STORE_PATH
#define LOREWICK_STORE_PATH ""
#endif
#ifndef LOREWICK_PAGE_NAME
#define LOREWICK_PAGE_NAME ""
#endif
#ifndef LOREWICK_MMD_RELEASES_URL
#define LOREWICK_MMD_RELEASES_URL ""
#endif
#ifndef LOREWICK_DOWNLOAD_HOST
#define LOREWICK_DOWNLOAD_HOST ""
#endif

namespace {

const QString formTable = QStringLiteral("WebLinks");

// A function-local static holds the override; while it has a value, linkSettings() returns it
// instead of the build values.
std::optional<WebLinks::LinkSettings> &overriddenSettings()
{
    static std::optional<WebLinks::LinkSettings> settings;
    return settings;
}

QString hostAddress(const QString &host)
{
    const QString name = host.trimmed();
    return name.isEmpty() ? QString() : QStringLiteral("https://") + name;
}

QString makerSite()
{
    return hostAddress(WebLinks::linkSettings().makerHost);
}
QString storeSite()
{
    return hostAddress(WebLinks::linkSettings().storeHost);
}

// The characters a URL query may hold unescaped; everything else (a blank above
// all) is percent-encoded.
QString percentEncodedForQuery(const QString &address)
{
    // Encoding runs on the whole address, so the scheme's colon and the slashes stay as written;
    // for example "/Release Notes" becomes "/Release%20Notes".
    return QString::fromLatin1(QUrl::toPercentEncoding(address, "!$&'()*+,;=:@/?"));
}

// NoRow covers every missing piece of configuration, not only a missing row; UnknownKind is any
// kind string outside the three handled.
enum class Failure { None, NoRow, UnknownKind };

std::optional<QString> addressForKind(const QString &kind, Failure &failure)
{
    failure = Failure::None;
    // The row is asked for the running executable itself, so it is missing only when neither store
    // path nor page name is set.
    const std::optional<WebLinks::LinkRow> row =
        WebLinks::linkRowForExecutable(Bundle::executableName());
    if (!row) {
        failure = Failure::NoRow;
        return std::nullopt;
    }
    QString address;
    // The product page needs both the maker host and the page name; it is built before the kind is
    // checked, though APPSTORE does not use it.
    const QString product = makerSite().isEmpty() || row->pageName.isEmpty()
                                ? QString()
                                : makerSite() + QStringLiteral("/en/Applications/") + row->pageName;
    if (kind == QLatin1String("APPSTORE")) {
        if (storeSite().isEmpty() || row->storePath.isEmpty()) {
            failure = Failure::NoRow;
            return std::nullopt;
        }
        address = storeSite() + QStringLiteral("/app/") + row->storePath;
    } else if (kind == QLatin1String("PRODUCT") || kind == QLatin1String("RELEASENOTES")) {
        if (product.isEmpty()) {
            failure = Failure::NoRow;
            return std::nullopt;
        }
        address =
            kind == QLatin1String("PRODUCT") ? product : product + QStringLiteral("/Release Notes");
    } else {
        failure = Failure::UnknownKind;
        return std::nullopt;
    }
    return percentEncodedForQuery(address);
}

std::optional<QString> makerPage(const QString &path)
{
    if (makerSite().isEmpty())
        return std::nullopt;
    return makerSite() + path;
}

} // namespace

WebLinks::LinkSettings WebLinks::buildLinkSettings()
{
    return {
        QString::fromUtf8(LOREWICK_MAKER_HOST),       QString::fromUtf8(LOREWICK_STORE_HOST),
        QString::fromUtf8(LOREWICK_STORE_PATH),       QString::fromUtf8(LOREWICK_PAGE_NAME),
        QString::fromUtf8(LOREWICK_MMD_RELEASES_URL), QString::fromUtf8(LOREWICK_DOWNLOAD_HOST)};
}

WebLinks::LinkSettings WebLinks::linkSettings()
{
    // The override wins whenever it holds a value; otherwise the build-time values are read
    // afresh.
    return overriddenSettings().value_or(buildLinkSettings());
}

void WebLinks::setLinkSettingsForTesting(const std::optional<LinkSettings> &settings)
{
    overriddenSettings() = settings;
}

WebLinks::WebLinks(QObject *parent)
    : QObject(parent), theMessageWindow_(std::make_unique<QDialog>()),
      form_(std::make_unique<Ui::WebLinks>())
{
    // setupUi creates the labels and buttons, so it must run before any of them gets its text or
    // connection.
    form_->setupUi(theMessageWindow_.get());
    theMessageWindow_->setWindowTitle(
        StringsTable::text(formTable, QStringLiteral("window_title")));
    form_->label_message->setText(StringsTable::text(formTable, QStringLiteral("message")));
    form_->button_ok->setText(StringsTable::text(formTable, QStringLiteral("button_ok")));
    form_->button_copy->setText(StringsTable::text(formTable, QStringLiteral("button_copy")));
    form_->button_cancel->setText(StringsTable::text(formTable, QStringLiteral("button_cancel")));
    connect(form_->button_ok, &QPushButton::clicked, this,
            &WebLinks::messageWindow_dismissWindowOK);
    connect(form_->button_cancel, &QPushButton::clicked, this,
            &WebLinks::messageWindow_dismissWindowCancel);
    connect(form_->button_copy, &QPushButton::clicked, this, &WebLinks::copyLinkToClipboard);
}

WebLinks::~WebLinks() = default;

std::optional<WebLinks::LinkRow> WebLinks::linkRowForExecutable(const QString &executableName)
{
    // Only the running executable has a row; any other name gives none.
    if (executableName != Bundle::executableName())
        return std::nullopt;
    const LinkSettings settings = linkSettings();
    LinkRow row{settings.storePath.trimmed(), settings.pageName.trimmed()};
    // A row needs at least one of the two values; blanks alone count as empty after trimming.
    if (row.storePath.isEmpty() && row.pageName.isEmpty())
        return std::nullopt;
    return row;
}

std::optional<QString> WebLinks::urlStringForLinkType(const QString &kind)
{
    Failure failure;
    const std::optional<QString> address = addressForKind(kind, failure);
    // Both failures beep and log; a resolved address leaves failure at None and logs nothing.
    if (failure == Failure::NoRow) {
        QApplication::beep();
        Log::message(QStringLiteral("Nothing defined for this App"));
    } else if (failure == Failure::UnknownKind) {
        QApplication::beep();
        Log::message(QStringLiteral("Unknown link type called"));
    }
    return address;
}

std::optional<QString> WebLinks::urlStringForAction(LinkAction action)
{
    // The failure is filled in but never read, so this path neither beeps nor logs, and
    // isLinkActionAvailable() can ask about an action without a sound.
    Failure failure;
    switch (action) {
    case LinkAction::MakerMainPage:
        return makerPage(QString());
    case LinkAction::DiscoverProducts:
        return makerPage(QStringLiteral("/en/Applications"));
    case LinkAction::SupportSupportpage:
        return makerPage(QStringLiteral("/en/Support/Contact"));
    case LinkAction::ProductPageLWKPluginsBundles:
        return makerPage(QStringLiteral("/de/Programme/%1/Extensions").arg(Bundle::name()));
    case LinkAction::PrivacyEnglish:
        return makerPage(QStringLiteral("/en/Privacy"));
    case LinkAction::PrivacyGerman:
        return makerPage(QStringLiteral("/de/Datenschutz"));
    case LinkAction::AppStore:
        return addressForKind(QStringLiteral("APPSTORE"), failure);
    case LinkAction::ProductPage:
        return addressForKind(QStringLiteral("PRODUCT"), failure);
    case LinkAction::ReleaseNotes:
        return addressForKind(QStringLiteral("RELEASENOTES"), failure);
    case LinkAction::MmdTerminalToolDownload: {
        const QString address = linkSettings().mmdReleasesUrl.trimmed();
        return address.isEmpty() ? std::nullopt : std::optional<QString>(address);
    }
    }
    // Reached only for a value outside the enum's listed cases.
    return std::nullopt;
}

bool WebLinks::isLinkActionAvailable(LinkAction action)
{
    return urlStringForAction(action).has_value();
}

void WebLinks::openURLString(const QString &urlString) const
{
    const QUrl url(urlString, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    // Only the schemes asked for (secure web pages unless said otherwise): an address
    // that someone could change must not open a local file or start another program.
    if (!url.isValid() || !openableSchemes_.contains(scheme) || (web && url.host().isEmpty())) {
        Log::message(QStringLiteral("Not opening %1: only %2 addresses are opened")
                         .arg(urlString, openableSchemes_.join(QStringLiteral(", "))));
        return;
    }
    openAddress(url);
}

bool WebLinks::openAddress(const QUrl &url)
{
    // Without a browser (or a mail program) nothing would happen at all: say so,
    // whether that is known at once or only when the desktop's opener gives up.
    const bool mail = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
    // For a mail address the query is left out of the text shown in the warning.
    const QString shown = mail ? url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded)
                               : url.toString(QUrl::FullyEncoded);
    // The lambda captures shown by value, so the opener can still call it after this method has
    // returned.
    const auto sayNothingOpened = [shown] {
        AlertHelper::warningWithTitle(
            StringsTable::text(formTable, QStringLiteral("open_failed_title")),
            StringsTable::text(formTable, QStringLiteral("open_failed_message")).arg(shown));
    };
    if (Workspace::shared().openAddress(url, sayNothingOpened))
        return true;
    sayNothingOpened();
    return false;
}

void WebLinks::callURLString(const QString &urlString)
{
    if (UserDefaults::standard().boolForKey(QLatin1String(warningKey)))
        openURLString(urlString);
    else
        runMessageWindowWithURLString(urlString);
}

void WebLinks::runMessageWindowWithURLString(const QString &urlString)
{
    form_->textfield_theUrlString->setText(urlString);
    // Application-modal, so exec() blocks the other windows until OK, Cancel or closing the dialog
    // ends it.
    theMessageWindow_->setWindowModality(Qt::ApplicationModal);
    // A key the user meant for the page (Enter, Space) must not open the address: the
    // keys answer Cancel, and Open takes a click (or its keyboard focus, by Tab).
    form_->button_cancel->setFocus();
    theMessageWindow_->exec();
}

void WebLinks::messageWindow_dismissWindowOK()
{
    // The address opened is the one shown at the moment of the click.
    const QString shown = form_->textfield_theUrlString->text();
    // The dialog is accepted first, so it is hidden before the address opens or a failure warning
    // comes up.
    theMessageWindow_->accept();
    openURLString(shown);
}

void WebLinks::messageWindow_dismissWindowCancel()
{
    theMessageWindow_->reject();
}

void WebLinks::copyLinkToClipboard()
{
    // Takes the field's current text rather than the address first passed in.
    Pasteboard::general().setText(form_->textfield_theUrlString->text());
}

void WebLinks::callLinkURLType(const QString &kind)
{
    // An unresolved kind has already beeped and logged inside urlStringForLinkType(), so nothing
    // more happens here.
    if (const std::optional<QString> address = urlStringForLinkType(kind))
        callURLString(*address);
}

void WebLinks::sendAction(LinkAction action)
{
    const std::optional<QString> address = urlStringForAction(action);
    // Every action that resolves to no address gives the same beep and log line, whatever the
    // missing setting.
    if (!address) {
        QApplication::beep();
        Log::message(QStringLiteral("Nothing defined for this App"));
        return;
    }
    callURLString(*address);
}

// This and the slots below are thin entry points that go through sendAction() or
// callLinkURLType(), so the same resolution, confirmation and scheme checks apply to them.
void WebLinks::privacyLinkEnglish()
{
    sendAction(LinkAction::PrivacyEnglish);
}
void WebLinks::privacyLinkGerman()
{
    sendAction(LinkAction::PrivacyGerman);
}
void WebLinks::releaseNotes_link()
{
    callLinkURLType(QStringLiteral("RELEASENOTES"));
}
void WebLinks::openMultiMarkdownDownloadPage()
{
    sendAction(LinkAction::MmdTerminalToolDownload);
}
