#include "library/previewview.h"

#include "library/previewpage.h"
#include "library/previewpolicy.h"
#include "platform/log.h"
#include "platform/workspace.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!PreviewPolicy::isAllowedRequest(info.requestUrl()))
            info.block(true);
    }
};

bool openExternally(const QUrl &url)
{
    return Workspace::shared().openUrl(url);
}

// The page a link with a target (a new window) would open in: it passes a clicked
// web or mail link on to the desktop and goes away.
class LinkCatcherPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override
    {
        if (type == NavigationTypeLinkClicked &&
            PreviewPolicy::actionForLink(url, QUrl()) ==
                PreviewPolicy::LinkAction::OpenExternally)
            openExternally(url);
        deleteLater();
        return false;
    }
};

class PreviewWebPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            switch (PreviewPolicy::actionForLink(url, this->url())) {
            case PreviewPolicy::LinkAction::StayInPage:
                return true;
            case PreviewPolicy::LinkAction::OpenExternally:
                openExternally(url);
                return false;
            case PreviewPolicy::LinkAction::Ignore:
                return false;
            }
        }
        Q_UNUSED(isMainFrame);
        return PreviewPolicy::isAllowedRequest(url);
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        return new LinkCatcherPage(profile(), this);
    }
};

} // namespace

PreviewView::PreviewView(QWidget *parent) : QWebEngineView(parent)
{
    // No storage name: nothing of a page is kept on disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile_));
    page_ = new PreviewWebPage(profile_, this);
    QWebEngineSettings *settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    setPage(page_);
}

PreviewView::~PreviewView()
{
    // The page must go before its profile.
    delete page_;
    if (!pageFile_.isEmpty())
        QFile::remove(pageFile_);
}

void PreviewView::showPage(const QString &page, const QString &baseFolder,
                           const QString &supportFolder)
{
    QString base = baseFolder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    if (PreviewPage::fitsInline(page)) {
        if (!pageFile_.isEmpty()) {
            QFile::remove(pageFile_);
            pageFile_.clear();
        }
        setHtml(page, base.isEmpty() ? QUrl() : QUrl::fromLocalFile(base));
        return;
    }
    const QString path = PreviewPage::temporaryPagePath(supportFolder);
    QDir().mkpath(supportFolder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(page.toUtf8()) < 0 || !file.commit()) {
        Log::message(QStringLiteral("Preview page could not be written to %1").arg(path));
        setHtml(QString());
        return;
    }
    pageFile_ = path;
    load(QUrl::fromLocalFile(path));
}
