#pragma once

#include "library/preview/incrementalcount.h"
#include "library/preview/previewrenderer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QVariantMap>

#include <functional>
#include <vector>

class NoteEditor;
class PreviewView;
class PreviewedNote;
class PreviewWindowHost;
class QLabel;
class QTimer;
class QStackedWidget;
class QToolButton;
class QWidget;
class TextStatisticsPopover;
class UserDefaults;

// The main window's preview side: the Edit/Preview switch, the page rendered from
// the editor's text, the web view that shows it, the word and character counter
// with its statistics popover, the markup-language choice and the style-sheet
// panel. The window hands over its widgets and tells it when a note was shown; it
// answers the menu commands of the preview itself, as a responder of the window.
//
// Pages are made by a PreviewRenderer away from the window's thread: the editor
// goes on taking keys whatever the converter does, and the preview says quietly
// that it is updating meanwhile. It shows the current note or nothing: a page of
// another note is cleared as soon as the note changes.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window = nullptr;
        NoteEditor *editor = nullptr;
        QToolButton *editSegment = nullptr;
        QToolButton *previewSegment = nullptr;
        QStackedWidget *contentStack = nullptr;
        QWidget *webViewContainer = nullptr;
        QLabel *counter = nullptr;
    };

    PreviewController(UserDefaults &defaults, const Widgets &widgets, const PreviewedNote &note,
                      QObject *parent = nullptr);
    ~PreviewController() override;

    // Whether the preview rather than the editor is shown.
    bool previewIsShown() const;
    // The web view, made when first needed.
    PreviewView *webView();
    // Makes the web view after the delay, outside the window and with an empty
    // page, unless the preview was shown first: the first switch to the preview
    // then does not wait for the web engine and a page renderer to start. In steps,
    // each when the window has nothing else to do: the engine's start, the view, its
    // empty page, the window it is shown in. Called by the program once its window is
    // up.
    void startEngineSoon(int delayMilliseconds = defaultEngineStartDelayMs);
    static constexpr int defaultEngineStartDelayMs = 1500;
    // Makes the web view at once, with its empty page, and shows its own window once
    // in the hidden container, before the window is first shown; only where the web
    // engine runs already (WebEngineStart) and the view has a window of its own. Each
    // of these holds the thread for up to a few hundred milliseconds the first time:
    // before the window is up they delay its appearance instead of freezing it. The
    // page itself loads meanwhile, away from the thread. startEngineSoon then has
    // nothing left to do.
    void makeWebViewBeforeWindowShows();
    // Whether the preview was shown in the session before this one; asked once at
    // launch, which starts the next session's count. The web engine costs every
    // session that starts it a few hundred MiB: a session that did not show the
    // preview starts the next one without it.
    bool takePreviewShownLastSession();
    // Starts the engine (startEngineSoon) once the pointer comes onto the Preview
    // switch: the preview is about to be shown.
    void startEngineWhenAboutToShow();
    // Starts the engine (startEngineSoon) once the user has neither typed, clicked nor
    // scrolled anywhere in the program for `idleMilliseconds`: the engine's start
    // holds the window's thread for a moment that can be neither split nor moved, and
    // comes then when nobody is working in the window, rather than at the first
    // switch to the preview. Called by the program once its window is up, so that it
    // starts without the engine's processes and their memory.
    void startEngineWhenIdle(int idleMilliseconds = defaultEngineIdleMs);
    static constexpr int defaultEngineIdleMs = 3000;
    static constexpr const char *previewShownLastSessionKey = "PreviewShownLastSession";
    // Whether the web view's own window has the keyboard: the main window counts
    // as active all the same.
    bool webViewHasActiveWindow() const;
    QString styleSheetText() const;

    // A note (or nothing) was put into the editor: the counter follows, and the
    // preview shows it when it is up.
    void noteShown();
    // The editor's text changed.
    void textChanged();

    // From how many characters on the counter is counted away from the window's
    // thread: a shorter text is counted at once, within a frame. The statistics
    // are always counted away from it.
    static constexpr qsizetype defaultBackgroundCountLength = 256 * 1024;
    void setBackgroundCountLengthForTesting(qsizetype length) { backgroundCountLength_ = length; }
    // Test seam: runs on the background thread before each count made there (the
    // counter's, and each column of the statistics).
    static void setBeforeBackgroundCountForTesting(std::function<void()> hook);

    // ---- For tests only: nothing in the program calls these ----
    // A count of the counter or the statistics is still to come.
    bool isCounting() const
    {
        return wordCount_.isBusy() || writtenStatistics_.isBusy() || renderedStatistics_.isBusy();
    }
    // A page is being made.
    bool isRendering() const { return renderer_->isBusy(); }
    // The page last rendered (kept even while no web view exists).
    const QString &lastPreviewPage() const { return lastPreviewPage_; }
    // The web view made ahead of the preview, while it waits outside the window.
    PreviewView *parkedView() const { return parkedView_; }
    TextStatisticsPopover *statisticsPopover() const { return statisticsPopover_; }
    QWidget *styleSheetPanel() const { return styleSheetPanel_; }
    // The quiet note shown over the preview while a page is made.
    QLabel *updatingLabel() const { return updatingLabel_; }
    // What shows the web view in the window: in a window of its own set into the
    // container, where the window system allows.
    PreviewWindowHost &webViewHost() const { return *host_; }

public Q_SLOTS:
    void updateWordAndCharCounter();
    void showTextStatistics(QObject *sender = nullptr);
    void toggleContentViews(QObject *sender = nullptr);
    void reloadPreviewWithNewCSSStyle();
    void selectMarkupLanguage(QObject *sender);
    // The style-sheet panel as a tool window in front; made on first use.
    void showCSSStyleSelectorHudPanel(QObject *sender = nullptr);

Q_SIGNALS:
    // A page was made (and shown, when the preview is up).
    void previewRendered();
    // The statistics popover was filled, both columns.
    void renderedStatisticsReady();
    // The counter shows a count made away from the window's thread.
    void counterUpdated();
    // The web view's own window became the active one or stopped being it.
    void webViewActivationChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString currentLanguage() const;
    void showRenderedPage(const PreviewRenderer::Request &request, const QString &page);
    void updateBusyState();
    void placeUpdatingLabel();

    UserDefaults &defaults_;
    Widgets widgets_;
    const PreviewedNote &note_;
    PreviewView *webView_ = nullptr;
    // Made ahead of the preview, not yet in the window.
    PreviewView *parkedView_ = nullptr;
    PreviewWindowHost *host_ = nullptr;
    PreviewRenderer *renderer_ = nullptr;
    QLabel *updatingLabel_ = nullptr;
    QTimer *updatingDelay_ = nullptr;
    // The note whose page the web view shows (or is about to show).
    QString shownNote_;
    QString lastPreviewPage_;
    quint64 latestSerial_ = 0;
    // Counts both columns of the statistics for the editor's text as it is now.
    void countStatistics();
    // Whether the editor still holds `text`: figures of another text are not shown.
    bool isEditorText(const QString &text) const;
    void fillStatistics();

    // The counter follows the edits of the editor's document piece by piece (see
    // IncrementalCount); a text it has no figures of yet (a note shown, the rules
    // changed) is counted whole, away from the window when long, and the edits
    // made meanwhile are taken into the result.
    void followEditorDocument();
    void documentChanged(int position, int removed, int added);
    void countWholeText(const QString &text, const IncrementalCount::Rules &rules);
    void showCounts(const PreviewPage::Counts &counts);
    IncrementalCount counted_;
    QPointer<QTextDocument> countedDocument_;
    QMetaObject::Connection countedChanges_;
    struct TextChange
    {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
    };
    // The edits since the text a whole count is counting, while it runs.
    std::vector<TextChange> changesSinceCount_;
    bool wholeCountRunning_ = false;
    IncrementalCount::Rules countingRules_;

    // The counter's whole count of a long text, and the columns of the statistics:
    // only the newest count is shown, and the statistics only while the popover is
    // open.
    LatestRequest wordCount_{this};
    LatestRequest writtenStatistics_{this};
    LatestRequest renderedStatistics_{this};
    QVariantMap writtenFigures_;
    QVariantMap renderedFigures_;
    qsizetype backgroundCountLength_ = defaultBackgroundCountLength;
    bool startEngineOnHover_ = false;
    // Runs out once the user has been idle long enough to start the engine.
    QTimer *engineIdleWait_ = nullptr;
    QObject *userInputWatcher_ = nullptr;
    void makeParkedViewInSteps();
    TextStatisticsPopover *statisticsPopover_ = nullptr;
    QWidget *styleSheetPanel_ = nullptr;
};
