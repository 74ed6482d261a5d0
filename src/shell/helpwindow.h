#pragma once

#include "shell/helpbook.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class HelpView;

// The help window: the help book of the UI language (English when there is none)
// in a closed web view. It opens at the page "start" or at the page asked for; a
// page asked for before the book has loaded is shown once it has (the newest such
// request wins). Page names are checked before they reach the page's script.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    // A window over the book of `language` (by default the UI language), not shown yet.
    explicit HelpWindow(const QString &language = QString(), QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Shows the window with `page` as the first page (instead of "start").
    void launchHelpViewerWithFile(const QString &page);
    // Shows `page` (at once when the book has loaded, else once it has) and brings the
    // window to the front. A name that is not valid changes no page.
    void openFile(const QString &page);
    // Sets the title and shows the window; the first time centred on the window set
    // by placeOver() (else the active one), whole on that window's screen.
    void showme();
    void placeOver(QWidget *window) { placeOver_ = window; }

    const HelpBook &book() const { return book_; }
    HelpView *view() const { return view_; }

    // ---- For tests only: nothing in the program calls these ----
    bool bookLoaded() const { return bookLoaded_; }
    // The page waiting for the book to load; empty when none.
    QString pendingPage() const { return loadPage_; }
    // A new window, shown at the page "start". The caller owns it.
    static HelpWindow *launchHelpViewer();

Q_SIGNALS:
    // A page was handed to the frame (for tests and for whoever follows the window).
    void pageRequested(const QString &page);

private:
    void loadFinished(bool ok);
    void showPageNow(const QString &page);

    HelpBook book_;
    HelpView *view_ = nullptr;
    QString loadPage_;
    bool bookLoaded_ = false;
    QPointer<QWidget> placeOver_;
    bool placed_ = false;
};
