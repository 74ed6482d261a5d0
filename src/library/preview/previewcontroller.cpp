#include "library/preview/previewcontroller.h"

#include "documents/stylesheetchoice.h"
#include "documents/stylesheetcontroller.h"
#include "documents/stylesheetpanel.h"
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "editor/textstatistic.h"
#include "library/notefile/attachmentfolder.h"
#include "library/notefile/notefile.h"
#include "library/preview/previewednote.h"
#include "library/preview/previewpage.h"
#include "library/preview/previewview.h"
#include "library/preview/previewwindowhost.h"
#include "library/preview/textstatisticspopover.h"
#include "library/preview/webenginestart.h"
#include "markup/conversiondriver.h"
#include "platform/delayedperform.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/windowgeometry.h"
#include "shared/appsupportfilepaths.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {
// A page made quickly shows without the updating note ever flashing up.
constexpr int updatingNoteDelayMilliseconds = 300;

std::function<void()> &beforeBackgroundCount()
{
    static std::function<void()> hook;
    return hook;
}

void runBeforeBackgroundCount()
{
    if (beforeBackgroundCount())
        beforeBackgroundCount()();
}

// Calls back whenever the user types, clicks or scrolls anywhere in the program.
class UserInputWatcher : public QObject
{
public:
    UserInputWatcher(std::function<void()> input, QObject *parent)
        : QObject(parent), input_(std::move(input))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            input_();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> input_;
};
} // namespace

void PreviewController::setBeforeBackgroundCountForTesting(std::function<void()> hook)
{
    beforeBackgroundCount() = std::move(hook);
}

PreviewController::PreviewController(UserDefaults &defaults, const Widgets &widgets,
                                     const PreviewedNote &note, QObject *parent)
    : QObject(parent), defaults_(defaults), widgets_(widgets), note_(note)
{
    connect(widgets_.editSegment, &QToolButton::clicked, this,
            [this] { toggleContentViews(widgets_.editSegment); });
    connect(widgets_.previewSegment, &QToolButton::clicked, this,
            [this] { toggleContentViews(widgets_.previewSegment); });
    widgets_.counter->installEventFilter(this);
    widgets_.webViewContainer->installEventFilter(this);
    host_ = new PreviewWindowHost(widgets_.webViewContainer, this);
    connect(host_, &PreviewWindowHost::activationChanged, this,
            &PreviewController::webViewActivationChanged);

    renderer_ = new PreviewRenderer(this);
    connect(renderer_, &PreviewRenderer::pageReady, this, &PreviewController::showRenderedPage);
    connect(renderer_, &PreviewRenderer::busyChanged, this, [this] { updateBusyState(); });
    updatingLabel_ = new QLabel(
        StringsTable::text(QStringLiteral("Preview"), QStringLiteral("PREVIEW_UPDATING")),
        host_->frame() ? host_->frame() : widgets_.webViewContainer);
    updatingLabel_->setObjectName(QStringLiteral("previewUpdatingLabel"));
    updatingLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: palette(window-text); background: palette(window); "
                       "border-radius: 4px; padding: 2px 8px; }"));
    QFont small = updatingLabel_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    updatingLabel_->setFont(small);
    updatingLabel_->hide();
    updatingDelay_ = new QTimer(this);
    updatingDelay_->setSingleShot(true);
    updatingDelay_->setInterval(updatingNoteDelayMilliseconds);
    connect(updatingDelay_, &QTimer::timeout, this, [this] {
        if (!renderer_->isBusy() || !previewIsShown())
            return;
        placeUpdatingLabel();
        updatingLabel_->show();
        updatingLabel_->raise();
    });

    connect(&StyleSheetChoice::shared(), &StyleSheetChoice::changed, this,
            [this] { reloadPreviewWithNewCSSStyle(); });
    for (const char *countingKey : {"Text_Stats_Count_Whitespaces", "Text_Stats_Count_Newlines",
                                    "Text_Stats_Threat_Chars_As_Words"})
        defaults_.observe(this, QLatin1String(countingKey), [this] { updateWordAndCharCounter(); });
    ResponderChain::addWindowResponder(widgets_.window, this);
}

PreviewController::~PreviewController()
{
    if (parkedView_ && parkedView_->parent() == nullptr)
        delete parkedView_;
    disconnect(&StyleSheetChoice::shared(), nullptr, this, nullptr);
}

bool PreviewController::previewIsShown() const
{
    return widgets_.previewSegment->isChecked();
}

void PreviewController::startEngineSoon(int delayMilliseconds)
{
    DelayedPerform::perform(this, QStringLiteral("startPreviewEngine"), delayMilliseconds, [this] {
        if (webView_ || parkedView_)
            return;
        // The engine alone first: its start is the one step that holds the window
        // for long, and the view's making need not add to it.
        WebEngineStart::startNow();
        QTimer::singleShot(0, this, [this] { makeParkedViewInSteps(); });
    });
}

void PreviewController::makeParkedViewInSteps()
{
    if (webView_ || parkedView_)
        return;
    // In steps, each when the window has nothing else to do, so that none holds it
    // long: the view, then its empty page (which starts a page renderer), then the
    // window it is shown in.
    parkedView_ = new PreviewView(nullptr);
    QTimer::singleShot(0, this, [this] {
        if (!parkedView_)
            return;
        parkedView_->showNothing();
        QTimer::singleShot(0, this, [this] {
            if (!parkedView_ || !host_->keepsOwnWindow())
                return;
            // In the frame, which is no part of the window until the preview is
            // shown: a web view in the window itself would make every repaint of the
            // window a composition of all of it from then on.
            host_->setContent(parkedView_);
            // Once the empty page is in: the view then draws, and Qt makes the window
            // to draw it through the GPU from the start.
            auto *made = new QObject(this);
            connect(parkedView_, &QWebEngineView::loadFinished, made, [this, made] {
                made->deleteLater();
                QTimer::singleShot(0, this, [this] { host_->makeNativeWindow(); });
            });
        });
    });
}

void PreviewController::startEngineWhenIdle(int idleMilliseconds)
{
    if (webView_ || parkedView_)
        return;
    if (!engineIdleWait_) {
        engineIdleWait_ = new QTimer(this);
        engineIdleWait_->setSingleShot(true);
        connect(engineIdleWait_, &QTimer::timeout, this, [this] {
            delete std::exchange(userInputWatcher_, nullptr);
            if (!webView_ && !parkedView_)
                startEngineSoon(0);
        });
    }
    engineIdleWait_->setInterval(idleMilliseconds);
    engineIdleWait_->start();
    // Whatever the user does puts the start off again.
    if (!userInputWatcher_)
        userInputWatcher_ = new UserInputWatcher(
            [this] {
                if (engineIdleWait_->isActive())
                    engineIdleWait_->start();
            },
            this);
}

void PreviewController::makeWebViewBeforeWindowShows()
{
    if (webView_ || parkedView_ || !host_->keepsOwnWindow() || !WebEngineStart::isStarted() ||
        widgets_.window->isVisible())
        return;
    parkedView_ = new PreviewView(nullptr);
    parkedView_->showNothing();
    host_->setContent(parkedView_);
    host_->makeNativeWindowBeforeShowing();
}

bool PreviewController::takePreviewShownLastSession()
{
    const QString key = QLatin1String(previewShownLastSessionKey);
    const bool shown = defaults_.boolForKey(key);
    if (shown && !previewIsShown())
        defaults_.setBool(false, key);
    return shown;
}

void PreviewController::startEngineWhenAboutToShow()
{
    if (startEngineOnHover_)
        return;
    startEngineOnHover_ = true;
    widgets_.previewSegment->installEventFilter(this);
}

PreviewView *PreviewController::webView()
{
    if (!webView_) {
        DelayedPerform::cancel(this, QStringLiteral("startPreviewEngine"));
        if (engineIdleWait_)
            engineIdleWait_->stop();
        delete std::exchange(userInputWatcher_, nullptr);
        // Made on first use unless made ahead; either way it is shown in a window
        // of its own set into the container (see PreviewWindowHost).
        webView_ = parkedView_ ? std::exchange(parkedView_, nullptr) : new PreviewView(nullptr);
        host_->setContent(webView_);
        updatingLabel_->raise();
    }
    return webView_;
}

void PreviewController::textChanged()
{
    updateWordAndCharCounter();
    // Open statistics of a text that is no longer there are counted again.
    if (statisticsPopover_ && statisticsPopover_->isVisible())
        countStatistics();
}

void PreviewController::noteShown()
{
    updateWordAndCharCounter();
    if (statisticsPopover_ && statisticsPopover_->isVisible())
        countStatistics();
    if (previewIsShown())
        reloadPreviewWithNewCSSStyle();
}

bool PreviewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widgets_.counter && event->type() == QEvent::MouseButtonRelease)
        showTextStatistics(widgets_.counter);
    if (watched == statisticsPopover_ && event->type() == QEvent::Hide) {
        // Nobody reads the figures of a closed popover: counts still to come are
        // dropped, and the conversion stops.
        writtenStatistics_.cancel();
        renderedStatistics_.cancel();
    }
    if (watched == widgets_.webViewContainer && event->type() == QEvent::Resize)
        placeUpdatingLabel();
    if (watched == widgets_.previewSegment && event->type() == QEvent::Enter &&
        startEngineOnHover_ && !webView_ && !parkedView_)
        startEngineSoon(0);
    return QObject::eventFilter(watched, event);
}

bool PreviewController::webViewHasActiveWindow() const
{
    return host_->hasActiveWindow();
}

void PreviewController::placeUpdatingLabel()
{
    updatingLabel_->adjustSize();
    const int margin = 8;
    updatingLabel_->move(widgets_.webViewContainer->width() - updatingLabel_->width() - margin,
                         margin);
}

void PreviewController::updateBusyState()
{
    if (renderer_->isBusy() && previewIsShown()) {
        if (!updatingLabel_->isVisible() && !updatingDelay_->isActive())
            updatingDelay_->start();
        return;
    }
    updatingDelay_->stop();
    updatingLabel_->hide();
}

QString PreviewController::currentLanguage() const
{
    return MarkupLanguages::markupLanguageIDForIndex(
        defaults_.integerForKey(QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage)));
}

void PreviewController::updateWordAndCharCounter()
{
    followEditorDocument();
    // The program's own message in place of a note is no text to count.
    if (widgets_.editor->showsPlaceholder()) {
        wordCount_.cancel();
        wholeCountRunning_ = false;
        counted_.invalidate();
        showCounts(PreviewPage::count(QString(), false, false, false));
        return;
    }
    const IncrementalCount::Rules rules{
        defaults_.boolForKey(QStringLiteral("Text_Stats_Count_Whitespaces")),
        defaults_.boolForKey(QStringLiteral("Text_Stats_Count_Newlines")),
        defaults_.boolForKey(QStringLiteral("Text_Stats_Threat_Chars_As_Words"))};
    // A whole count under way takes in the edits made meanwhile when it is done.
    if (wholeCountRunning_ && countingRules_ == rules)
        return;
    if (counted_.isValid() && counted_.rules() == rules &&
        counted_.staleLength() < backgroundCountLength_) {
        // Taken and let go of here: a copy of the text kept while the user types
        // would make the next key copy the whole note.
        if (const std::optional<PreviewPage::Counts> counts =
                counted_.counts(widgets_.editor->string())) {
            showCounts(*counts);
            return;
        }
    }
    countWholeText(widgets_.editor->string(), rules);
}

void PreviewController::followEditorDocument()
{
    QTextDocument *document = widgets_.editor->document();
    if (document == countedDocument_)
        return;
    // Another text (a note opened, a long text built): counted whole.
    disconnect(countedChanges_);
    countedDocument_ = document;
    countedChanges_ = connect(document, &QTextDocument::contentsChange, this,
                              &PreviewController::documentChanged);
    wordCount_.cancel();
    wholeCountRunning_ = false;
    counted_.invalidate();
}

void PreviewController::documentChanged(int position, int removed, int added)
{
    // A change of a block's format can change the kind of the break before it: the
    // character before the change counts as changed too.
    const qsizetype from = position > 0 ? position - 1 : 0;
    const TextChange change{from, removed + (position - from), added + (position - from)};
    if (wholeCountRunning_)
        changesSinceCount_.push_back(change);
    else
        counted_.change(change.position, change.removed, change.added);
}

void PreviewController::countWholeText(const QString &text, const IncrementalCount::Rules &rules)
{
    changesSinceCount_.clear();
    if (text.size() < backgroundCountLength_) {
        // A count still running is of an older text.
        wordCount_.cancel();
        wholeCountRunning_ = false;
        counted_ = IncrementalCount::counted(text, rules);
        if (const std::optional<PreviewPage::Counts> counts = counted_.counts(text))
            showCounts(*counts);
        return;
    }
    // A long text is counted away from the window; its edits meanwhile are taken
    // into the result once it is in.
    wholeCountRunning_ = true;
    countingRules_ = rules;
    counted_.invalidate();
    wordCount_.run(
        [text = text, rules](const BackgroundWork::CancelFlag &) mutable {
            BackgroundWork::takeOwnCopy(text);
            runBeforeBackgroundCount();
            return IncrementalCount::counted(text, rules);
        },
        [this](const IncrementalCount &table) {
            wholeCountRunning_ = false;
            counted_ = table;
            for (const TextChange &change : std::exchange(changesSinceCount_, {}))
                counted_.change(change.position, change.removed, change.added);
            const qsizetype stale = counted_.staleLength();
            std::optional<PreviewPage::Counts> counts;
            if (stale == 0 || stale < backgroundCountLength_)
                counts = counted_.counts(widgets_.editor->string());
            if (!counts) {
                // Edited much meanwhile (or the text was not the one followed).
                countWholeText(widgets_.editor->string(), table.rules());
                return;
            }
            showCounts(*counts);
            Q_EMIT counterUpdated();
        });
}

void PreviewController::showCounts(const PreviewPage::Counts &counts)
{
    widgets_.counter->setText(PreviewPage::counterText(counts));
}

void PreviewController::showTextStatistics(QObject *)
{
    if (!statisticsPopover_) {
        statisticsPopover_ = new TextStatisticsPopover(widgets_.window);
        statisticsPopover_->installEventFilter(this);
    }
    countStatistics();
    statisticsPopover_->showRelativeTo(widgets_.counter);
}

void PreviewController::countStatistics()
{
    const QString text =
        widgets_.editor->showsPlaceholder() ? QString() : widgets_.editor->string();
    writtenFigures_.clear();
    renderedFigures_.clear();
    statisticsPopover_->fill(writtenFigures_, renderedFigures_);
    // The rendered column needs a conversion, and the written one asks the word
    // breaks and the sentences of every character (tens of milliseconds at a hundred
    // thousand characters, seconds at millions): both are filled as they are done,
    // away from the window's thread, and only if no newer count was asked for
    // meanwhile.
    writtenStatistics_.run(
        [text](const BackgroundWork::CancelFlag &) {
            runBeforeBackgroundCount();
            return TextStatistic::textStatsForString(text);
        },
        [this, text](const QVariantMap &written) {
            if (!isEditorText(text)) {
                countStatistics();
                return;
            }
            writtenFigures_ = written;
            fillStatistics();
        });
    renderedStatistics_.run(
        [text, language = currentLanguage()](const BackgroundWork::CancelFlag &cancel) {
            runBeforeBackgroundCount();
            const ConversionDriver::CancellationScope scope(cancel);
            return TextStatistic::textStatsForString(text, language);
        },
        [this, text](const QVariantMap &rendered) {
            if (!isEditorText(text)) {
                countStatistics();
                return;
            }
            renderedFigures_ = rendered;
            fillStatistics();
        });
}

bool PreviewController::isEditorText(const QString &text) const
{
    // An edit comes with a notice that counts again, but only a moment later. The
    // editor's copy of its text is shared with whoever took it, and an edit gives
    // the editor a copy of its own: the same copy is the same text, and only a new
    // copy of the same length is compared character by character.
    const QString now = widgets_.editor->showsPlaceholder() ? QString() : widgets_.editor->string();
    return now.size() == text.size() && (now.constData() == text.constData() || now == text);
}

void PreviewController::fillStatistics()
{
    statisticsPopover_->fill(writtenFigures_, renderedFigures_);
    if (!writtenFigures_.isEmpty() && !renderedFigures_.isEmpty())
        Q_EMIT renderedStatisticsReady();
}

void PreviewController::toggleContentViews(QObject *sender)
{
    if (sender != widgets_.editSegment && sender != widgets_.previewSegment) {
        if (previewIsShown())
            widgets_.editSegment->setChecked(true);
        else
            widgets_.previewSegment->setChecked(true);
    }
    if (!previewIsShown()) {
        widgets_.contentStack->setCurrentWidget(widgets_.editor);
        widgets_.editor->setFocus();
        widgets_.editor->ensureCursorVisible();
        updateBusyState();
        return;
    }
    if (!defaults_.boolForKey(QLatin1String(previewShownLastSessionKey)))
        defaults_.setBool(true, QLatin1String(previewShownLastSessionKey));
    // Rendered whether or not a row is selected: a note begun in the name field
    // has no row yet, and the preview must not go on showing the previous note.
    reloadPreviewWithNewCSSStyle();
    // The view is in before its container shows, which sets it into the window.
    webView();
    widgets_.contentStack->setCurrentWidget(widgets_.webViewContainer);
    updateBusyState();
}

QString PreviewController::styleSheetText() const
{
    return PreviewPage::styleSheetText(AppSupportFilePaths::appSupportFilePath(),
                                       defaults_.stringForKey(QStringLiteral("SelectedCSSStyle")));
}

void PreviewController::reloadPreviewWithNewCSSStyle()
{
    const PreviewedNote::Place note = note_.previewedNote();
    if (note.title.isEmpty()) {
        // No note: the preview shows nothing, and a page still being made for the
        // note before is dropped when it comes.
        latestSerial_ = 0;
        lastPreviewPage_.clear();
        if (webView_ && !shownNote_.isNull()) {
            webView_->showNothing();
            shownNote_ = QString();
        }
        return;
    }
    const QString extension = NoteFile::defaultExtension(defaults_);
    const bool packageMode = NoteFile::isPackageExtension(extension);
    PreviewRenderer::Request request;
    request.text = widgets_.editor->string();
    request.language = currentLanguage();
    request.doCriticMarkup = defaults_.boolForKey(QStringLiteral("UseCriticsMarkup"));
    request.supportFolder = AppSupportFilePaths::appSupportFilePath();
    request.styleName = defaults_.stringForKey(QStringLiteral("SelectedCSSStyle"));
    request.packageMode = packageMode;
    // Only a folder that really is the note's: a link named like the note serves
    // nothing of what it leads to.
    request.attachmentFolder =
        AttachmentFolder::checkedPathForNote(note.notebookFolder, note.title, extension);
    request.notebookFolder = note.notebookFolder;
    // A package's page refers to its pictures as "assets/<name>", a plain note's by
    // their bare names.
    request.baseFolder =
        packageMode && !request.attachmentFolder.isEmpty()
            ? note.notebookFolder + QLatin1Char('/') + note.title + QStringLiteral(".textbundle")
            : request.attachmentFolder;
    request.noteIdentity = note.notebookFolder + QLatin1Char('/') + note.title;
    // Another note's page goes at once; the same note's stays until the new one is
    // made, under the updating note.
    if (webView_ && !shownNote_.isNull() && shownNote_ != request.noteIdentity) {
        webView_->showNothing();
        shownNote_ = QString();
    }
    latestSerial_ = renderer_->render(std::move(request));
}

void PreviewController::showRenderedPage(const PreviewRenderer::Request &request,
                                         const QString &page)
{
    if (request.serial != latestSerial_)
        return;
    lastPreviewPage_ = page;
    // The web view is started once the preview is first shown; until then the page
    // waits here and is rendered afresh when the switch turns.
    if (webView_ || previewIsShown()) {
        webView()->showPage(page, request.baseFolder, request.attachmentFolder,
                            request.notebookFolder);
        shownNote_ = request.noteIdentity;
    }
    Q_EMIT previewRendered();
}

void PreviewController::selectMarkupLanguage(QObject *sender)
{
    const int index = ResponderChain::tag(sender) - MarkupLanguages::menuTagBase;
    if (index < 1 || index > MarkupLanguages::count)
        return;
    // The item's own menu is the language list.
    if (auto *languages = qobject_cast<QMenu *>(sender->parent())) {
        for (QAction *item : languages->actions()) {
            const int tag = ResponderChain::tag(item);
            if (tag > MarkupLanguages::menuTagBase &&
                tag <= MarkupLanguages::menuTagBase + MarkupLanguages::count)
                item->setChecked(false);
        }
    }
    defaults_.setInteger(index, QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage));
    reloadPreviewWithNewCSSStyle();
    if (auto *item = qobject_cast<QAction *>(sender))
        item->setChecked(true);
}

void PreviewController::showCSSStyleSelectorHudPanel(QObject *)
{
    if (!styleSheetPanel_) {
        styleSheetPanel_ = new StyleSheetPanel(QString(), widgets_.window);
        styleSheetPanel_->setWindowFlags(Qt::Tool);
        WindowGeometry::manage(styleSheetPanel_, QStringLiteral("StyleSheets"), QSize(),
                               widgets_.window, defaults_);
    }
    styleSheetPanel_->show();
    styleSheetPanel_->raise();
    styleSheetPanel_->activateWindow();
}
