#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QUrl>
#include <QWebEngineView>

#include <optional>

class PreviewSchemeHandler;
class QMenu;
class QTimer;
class QWebEngineProfile;

// The web view of the preview. A note's HTML is untrusted: the page is served from
// memory under a scheme of our own together with the note's attachments, and can
// reach nothing else, neither local files nor the network. Its scripts run (the
// converters' in-page anchors need them), but a web or mail link leaves the view
// only when the page's text links to it and the user clicked it or pressed Enter on
// it in the view, and then through the confirmation the user asked for. The view keeps no history
// and offers a menu of our own.
//
// Nor can a page act behind the user's back: it makes no peer connection (the
// real-time communication interfaces are gone before its first script runs),
// writes neither the clipboard nor the X selection (ClipboardKeeper takes back what
// the engine writes for it; only our own Copy writes them), and its alerts and
// questions are answered silently. A page that may run scripts or show frames and
// has waited a few seconds on them while loading is stopped, its renderer ended, and
// the view says so; so is any page that holds too much memory or makes too many
// frames, and one that may run scripts and, once shown, keeps the processor busy for
// longer than a page may take to load (for less time while the view is hidden). A
// page that can run no script nor show another document is never stopped for the
// time it takes: it can only be reading, laying out and drawing the note.
//
// The help window's view is one of these too, served under its own scheme.
class PreviewView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    // Shows a page made by PreviewPage. Relative references are looked up under
    // `baseFolder`, and only the files inside `attachmentFolder` are served, and
    // only while that folder lies really (through no link) inside `rootFolder`
    // (the notebook; empty for the attachment folder itself).
    void showPage(const QString &page, const QString &baseFolder, const QString &attachmentFolder,
                  const QString &rootFolder = QString());
    // Shows an empty page (no note).
    void showNothing();

    // How long a page shown that may run scripts or show frames may wait on them
    // while it loads before it is stopped: counted from the moment it became the
    // view's document, and counted afresh whenever it is found still reading the
    // note's HTML. Its scripts and its frames (also a script that never returns and
    // keeps it from answering) count; the engine's start, a renderer's start and
    // the note's HTML do not.
    static constexpr int defaultPageDeadlineMilliseconds = 5000;
    void setPageDeadlineForTesting(int milliseconds) { pageDeadline_ = milliseconds; }

    // A page is bounded while it is shown too: its renderer is ended and the view
    // says so when it holds more memory than this (resident, as the system counts it),
    // when it keeps the processor busy for too long, or when it makes more frames
    // than mostFrames. (The engine itself ends a renderer whose script objects
    // outgrow UrlSchemes::scriptHeapMegabytes.)
    static constexpr qint64 defaultMemoryLimitBytes = 1024LL * 1024 * 1024;
    void setMemoryLimitForTesting(qint64 bytes) { memoryLimit_ = bytes; }
    static constexpr int mostFrames = 200;
    // How often the renderer's use is read, and for how long a page may keep at
    // least half a processor busy once it has loaded: while the view shows it, as
    // long as a page may take to load; while the view is hidden, less.
    static constexpr int watchMilliseconds = 250;
    static constexpr int defaultBusyWhileShownMilliseconds = defaultPageDeadlineMilliseconds;
    void setBusyWhileShownLimitForTesting(int milliseconds) { busyWhileShown_ = milliseconds; }
    static constexpr int busyWhileHiddenMilliseconds = 2000;
    // A page to show waits no longer than this for a renderer the page before keeps
    // busy: it is shown in a fresh renderer instead.
    static constexpr int busyRendererWaitMilliseconds = 500;
    // A frame of the page shown started loading (counted against mostFrames).
    void frameLoading();

    // A script of the page shown asked for a dialog (answered without one). A page
    // that keeps asking is stopped.
    void scriptAskedTheUser();
    static constexpr int mostScriptDialogs = 20;

    // What runs in every document of the view, in every frame, before the page's
    // own scripts: it takes away peer connections and the page's ways to write
    // the clipboard.
    static QString guardScript();
    // What runs in every page and every frame of it, out of the page's reach (in a
    // script world of its own), before the page's own scripts: it notes the link that
    // has the focus when the user presses Enter (when the user moved the focus there
    // and the link shows in the window), and the link whose own visible text or
    // picture the user clicked, in the page or in one of its frames, for
    // letOutIfUserActivated to ask after.
    static QString keyActivationScript();

    PreviewSchemeHandler *schemeHandler() const { return handler_; }

    // The menu a right click offers (on a link to `linkUrl`, or elsewhere when it is
    // empty): Copy, Select All, for a web or mail link Open Link and Copy Link, and the
    // way back to the editor. Its Copy copies `selection` (by default the text the
    // user selected, as last heard of).
    QMenu *makeContextMenu(const QUrl &linkUrl);
    QMenu *makeContextMenu(const QUrl &linkUrl, const QString &selection);

    // Copies the text the user selected, as plain text (Ctrl+C, the menus' Copy): the
    // selection the user's own pointer and keys made (UserSelection), never one a
    // script of the page made or moved, and the page sees no copy. Only this writes
    // the clipboard for a page: ClipboardKeeper takes back what the engine writes.
    Q_INVOKABLE void copy();
    // Selects the whole page (or the frame with the focus) as the user's selection.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE bool validateAction(const QByteArray &action, QObject *item) const;

    // How long after the user's click or key press a link may still leave the view.
    static constexpr int userGestureMilliseconds = 3000;
    // Whether the user clicked `url` (the link under the mouse) just now; the click is
    // used up by the first link the engine reports as clicked, whether it lets it
    // through or not. A key press is no click: see letOutIfUserActivated.
    bool takeUserGestureFor(const QUrl &url);
    // A web or mail link the engine reports as clicked leaves the view only when its
    // address is written in the page (isWrittenLink) and the user activated that very
    // link just now: clicked its visible text or picture, or pressed Enter while it
    // had the focus the user moved to it, showing in the window. The page is asked
    // which link the click or the key press noted, so the link opens when the answer
    // comes; the first navigation to that address uses the key press up, and one to
    // anywhere else (a script's, before or after it) is refused.
    void letOutIfUserActivated(const QUrl &url);
    // Opens a link the user chose (after the confirmation, unless turned off).
    void openLinkForUser(const QUrl &url);
    // Whether the page shown (or an HTML file of its attachments it showed in a
    // frame) links to `url` in its text: a web or mail link leaves the view only
    // then, never for an address a script made up or changed.
    bool isWrittenLink(const QUrl &url) const;

    // Whether a navigation to `url` (by `type`, in the main frame or a frame of the
    // page now showing `current`) stays in the view. One refused that the user
    // clicked leaves it as a web or mail link.
    virtual bool acceptsNavigation(const QUrl &url, QWebEnginePage::NavigationType type,
                                   bool isMainFrame, const QUrl &current) const;

    // ---- For tests only: nothing in the program calls these ----
    // The link under the mouse as the page last reported it (empty: none).
    QUrl hoveredLink() const { return hoveredLink_; }
    // The last page shown was stopped; the view says so instead.
    bool pageWasStopped() const { return pageStopped_; }

Q_SIGNALS:
    // A page did not finish in time: its renderer was ended and the view shows
    // that it was stopped.
    void pageStopped();

protected:
    // A view served under another scheme and host of ours (UrlSchemes); without the
    // menu item that goes back to the editor.
    PreviewView(const QString &scheme, const QString &host, QWidget *parent);

    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void watchInput(QObject *child);
    void loadShownPage();
    void pageLoadFinished();
    void pageDeadlinePassed();
    void followPageLoad();
    bool countFromNowIfTheDocument();
    void stopPage();
    void stopPageLater();
    bool endRenderer();
    void watchRenderer();
    bool pageIsTheDocument() const;
    void showInFreshRenderer();

    // The preview proper (not the help window): its menu leads back to the editor.
    const bool isPreview_;
    QWebEngineProfile *profile_ = nullptr;
    PreviewSchemeHandler *handler_ = nullptr;
    QWebEnginePage *page_ = nullptr;
    QDeadlineTimer userGesture_{QDeadlineTimer::Forever};
    bool gestureArmed_ = false;
    bool gestureByKey_ = false;
    // Counts the key presses that arm a gesture: an answer about an earlier one is
    // dropped.
    quint64 keyPresses_ = 0;
    // The link under the mouse, as the page last reported it: a click lets only that
    // link out, not a script's navigation that follows the click.
    QUrl hoveredLink_;
    // The page shown, and the addresses it and the HTML files it showed link to
    // (worked out when a link first asks to leave).
    QString shownPage_;
    mutable std::optional<QSet<QString>> writtenLinks_;
    mutable QSet<QString> scannedFiles_;
    // The text the user selected, as the page last told it.
    QString userSelection_;
    // The page being shown, while it has not finished loading.
    QTimer *pageDeadlineTimer_ = nullptr;
    int pageDeadline_ = defaultPageDeadlineMilliseconds;
    QUrl loadingUrl_;
    // The page being shown (its address) once it was found to be the view's document.
    QUrl documentSeen_;
    // The page (shownPages_) whose answer about its loading is awaited; 0: none.
    quint64 loadAskedOf_ = 0;
    bool retriedInFreshRenderer_ = false;
    bool loadAfterRendererEnds_ = false;
    bool pageStopped_ = false;
    int scriptDialogs_ = 0;
    int frames_ = 0;
    qint64 memoryLimit_ = defaultMemoryLimitBytes;
    int busyWhileShown_ = defaultBusyWhileShownMilliseconds;
    QTimer *watchTimer_ = nullptr;
    // The renderer's processor time when it was last seen idle (or the page last
    // finished loading, or the view was shown or hidden), and the time since.
    qint64 idleProcessorMilliseconds_ = -1;
    QElapsedTimer busyClock_;
    qint64 watchedPid_ = 0;
    bool watchedVisible_ = false;
    // The renderer that showed the last page to finish loading.
    qint64 finishedPagePid_ = 0;
    quint64 shownPages_ = 0;
};
