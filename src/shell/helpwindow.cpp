/*
 * A top-level window holding a HelpView over one HelpBook. Until the frame page has loaded, the
 * page to show waits in loadPage_, which starts as "start", and loadFinished hands it to the
 * frame; after that, requests run the page script at once. showme places the window centred once,
 * on its first showing.
 */
#include "shell/helpwindow.h"

#include "platform/log.h"
#include "platform/window/closekeys.h"
#include "platform/window/windowgeometry.h"
#include "shared/language.h"
#include "shell/helpview.h"

#include <QApplication>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace {
const QSize standardSize(900, 700);
}

HelpWindow::HelpWindow(const QString &language, QWidget *parent)
    : QWidget(parent, Qt::Window), book_(language.isEmpty() ? Language::getLanguage() : language)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(book_.windowTitle());
    resize(standardSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new HelpView(this);
    layout->addWidget(view_);
    // Connected before showBook starts loading, so the first finish is not missed.
    connect(view_, &QWebEngineView::loadFinished, this, &HelpWindow::loadFinished);
    // Set before loading, so the first finish shows "start" unless a later request replaces it.
    loadPage_ = QStringLiteral("start");
    view_->showBook(HelpBook::helpbookRoot(), book_.indexUrl());
    CloseKeys::install(this, CloseKeys::Kind::Panel);
    // The page's own focus widget keeps an Escape it does not use from the window:
    // the window takes it first. The help pages have no field that needs it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

HelpWindow::~HelpWindow() = default;

HelpWindow *HelpWindow::launchHelpViewer()
{
    // Created without a parent; the caller owns it.
    auto *window = new HelpWindow();
    window->showme();
    return window;
}

void HelpWindow::launchHelpViewerWithFile(const QString &page)
{
    // A call before the book loads replaces "start" as the first page.
    showme();
    openFile(page);
}

void HelpWindow::openFile(const QString &page)
{
    if (!HelpBook::isValidPageName(page)) {
        // Only the first 80 characters go to the log.
        Log::message(QStringLiteral("Help page refused: %1").arg(page.left(80)));
    } else if (bookLoaded_) {
        showPageNow(page);
    } else {
        // The frame does not exist yet: the page waits for the book.
        loadPage_ = page;
    }
    showme();
    raise();
    activateWindow();
}

void HelpWindow::showme()
{
    setWindowTitle(book_.windowTitle());
    // Placed only once and only while hidden, so later showings keep where the user moved it.
    if (!placed_ && !isVisible()) {
        placed_ = true;
        WindowGeometry::placeCentred(
            this, standardSize, placeOver_ ? placeOver_->window() : QApplication::activeWindow());
    }
    show();
}

void HelpWindow::loadFinished(bool ok)
{
    // After a failed load the page keeps waiting, and a later successful load shows it.
    if (!ok)
        return;
    bookLoaded_ = true;
    if (!loadPage_.isEmpty()) {
        // Copied and cleared first, so loadPage_ is already empty while the page is being shown.
        const QString page = loadPage_;
        loadPage_.clear();
        showPageNow(page);
        setWindowTitle(book_.windowTitle());
    }
}

void HelpWindow::showPageNow(const QString &page)
{
    const QString script = HelpBook::scriptForPage(page);
    // Empty only for names that are not valid, which openFile already refuses.
    if (script.isEmpty())
        return;
    view_->page()->runJavaScript(script);
    // Emitted only once the script has been handed to the page.
    Q_EMIT pageRequested(page);
}
