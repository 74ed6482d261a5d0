/*
 * Ties the window's Edit/Preview switch to the content stack and renders the editor's text into a
 * page, using the chosen markup language, the selected style sheet and the note's attachment
 * images embedded as base64. The web view is made only once the preview is shown. Until then each
 * render is only kept in lastPreviewPage_. Each render asks the noteContext_ callback for the
 * current notebook folder and title. The counter label is refreshed from the editor's text, and a
 * click on it opens a statistics popover.
 */
#include "library/previewcontroller.h"

#include "documents/stylesheetcontroller.h"
#include "documents/stylesheetpanel.h"
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "editor/textstatistic.h"
#include "library/attachmentfolder.h"
#include "library/notefile.h"
#include "library/previewpage.h"
#include "library/previewview.h"
#include "library/textstatisticspopover.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

PreviewController::PreviewController(UserDefaults &defaults, const Widgets &widgets,
                                     std::function<NoteContext()> noteContext, QObject *parent)
    : QObject(parent), defaults_(defaults), widgets_(widgets), noteContext_(std::move(noteContext))
{
    // Each segment passes itself as sender, so toggleContentViews leaves its checked state alone
    // and only switches views.
    connect(widgets_.editSegment, &QToolButton::clicked, this,
            [this] { toggleContentViews(widgets_.editSegment); });
    connect(widgets_.previewSegment, &QToolButton::clicked, this,
            [this] { toggleContentViews(widgets_.previewSegment); });
    // The filter only watches for clicks on the counter; see eventFilter.
    widgets_.counter->installEventFilter(this);
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(CSSStyleChangePerformReload),
        [this](const Notification &) { reloadPreviewWithNewCSSStyle(); });
    // As a window responder it receives the preview's menu commands, such as selectMarkupLanguage
    // and showCSSStyleSelectorHudPanel.
    ResponderChain::addWindowResponder(widgets_.window, this);
}

PreviewController::~PreviewController()
{
    // Removed here so the center never calls the reload lambda on a destroyed controller.
    NotificationCenter::defaultCenter().removeObserver(this);
}

bool PreviewController::previewIsShown() const
{
    return widgets_.previewSegment->isChecked();
}

PreviewView *PreviewController::webView()
{
    if (!webView_) {
        // Made on first use: a web engine is started only by those who look.
        auto *layout = new QVBoxLayout(widgets_.webViewContainer);
        // Zero margins let the view fill the container edge to edge.
        layout->setContentsMargins(0, 0, 0, 0);
        webView_ = new PreviewView(widgets_.webViewContainer);
        layout->addWidget(webView_);
    }
    return webView_;
}

void PreviewController::noteShown()
{
    updateWordAndCharCounter();
    if (previewIsShown())
        reloadPreviewWithNewCSSStyle();
}

bool PreviewController::eventFilter(QObject *watched, QEvent *event)
{
    // The popover opens on the button's release, and the event is passed on to the base filter
    // rather than swallowed.
    if (watched == widgets_.counter && event->type() == QEvent::MouseButtonRelease)
        popover_ShowTextStatistics(widgets_.counter);
    return QObject::eventFilter(watched, event);
}

QString PreviewController::currentLanguage() const
{
    return MarkupLanguages::markupLanguageIDForIndex(
        defaults_.integerForKey(QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage)));
}

void PreviewController::updateWordAndCharCounter()
{
    const PreviewPage::Counts counts = PreviewPage::count(
        widgets_.editor->string(),
        defaults_.boolForKey(QStringLiteral("Text_Stats_Count_Whitespaces")),
        defaults_.boolForKey(QStringLiteral("Text_Stats_Count_Newlines")),
        defaults_.boolForKey(QStringLiteral("Text_Stats_Threat_Chars_As_Words")));
    widgets_.counter->setText(PreviewPage::counterText(counts));
}

void PreviewController::popover_ShowTextStatistics(QObject *)
{
    // Made once and parented to the window. It is refilled on every click with two sets of
    // figures: the plain text's and the current markup language's.
    if (!statisticsPopover_)
        statisticsPopover_ = new TextStatisticsPopover(widgets_.window);
    const QString text = widgets_.editor->string();
    statisticsPopover_->fill(TextStatistic::textStatsForString(text),
                             TextStatistic::textStatsForString(text, currentLanguage()));
    statisticsPopover_->showRelativeTo(widgets_.counter);
}

void PreviewController::toggleContentViews(QObject *sender)
{
    // A call from a menu or with no sender first checks the segment not shown now, so the switch
    // flips before the view is chosen below.
    if (sender != widgets_.editSegment && sender != widgets_.previewSegment) {
        if (previewIsShown())
            widgets_.editSegment->setChecked(true);
        else
            widgets_.previewSegment->setChecked(true);
    }
    // Back to the editor: it takes the focus, and its cursor is scrolled into view.
    if (!previewIsShown()) {
        widgets_.contentStack->setCurrentWidget(widgets_.editor);
        widgets_.editor->setFocus();
        widgets_.editor->ensureCursorVisible();
        return;
    }
    // Rendered whether or not a row is selected: a note begun in the name field
    // has no row yet, and the preview must not go on showing the previous note.
    reloadPreviewWithNewCSSStyle();
    widgets_.contentStack->setCurrentWidget(widgets_.webViewContainer);
}

QString PreviewController::styleSheetText() const
{
    return PreviewPage::styleSheetText(AppSupportFilePaths::appSupportFilePath(),
                                       defaults_.stringForKey(QStringLiteral("SelectedCSSStyle")));
}

void PreviewController::reloadPreviewWithNewCSSStyle()
{
    const NoteContext note = noteContext_();
    // The package mode follows the default note extension and decides both where the attachment
    // folder lies and the page's base.
    const bool packageMode = NoteFile::isPackageExtension(NoteFile::defaultExtension(defaults_));
    const QMap<QString, QString> images = AttachmentFolder::base64ImagesDictionary(
        AttachmentFolder::pathForNote(note.notebookFolder, note.title, packageMode));
    lastPreviewPage_ = PreviewPage::render(widgets_.editor->string(), currentLanguage(),
                                           defaults_.boolForKey(QStringLiteral("UseCriticsMarkup")),
                                           styleSheetText(), images, packageMode);
    // The web view is started once the preview is first shown; until then the page
    // waits here and is rendered afresh when the switch turns.
    if (!webView_ && !previewIsShown())
        return;
    QString base = note.notebookFolder;
    // For example, notebook folder "/n" and title "A" in package mode give "/n/A.textbundle". With
    // an empty title the base stays the notebook folder.
    if (packageMode && !note.title.isEmpty())
        base = note.notebookFolder + QLatin1Char('/') + note.title + QStringLiteral(".textbundle");
    // When the preview is shown, this call makes the view if it does not exist yet.
    webView()->showPage(lastPreviewPage_, base, AppSupportFilePaths::appSupportFilePath());
}

void PreviewController::selectMarkupLanguage(QObject *sender)
{
    // A tag of menuTagBase + 2 gives index 2. Anything outside 1..count is ignored, with nothing
    // changed.
    const int index = ResponderChain::tag(sender) - MarkupLanguages::menuTagBase;
    if (index < 1 || index > MarkupLanguages::count)
        return;
    // The item's own menu is the language list.
    if (auto *languages = qobject_cast<QMenu *>(sender->parent())) {
        // Only the language items in the sender's menu are unchecked; other items keep their
        // state.
        for (QAction *item : languages->actions()) {
            const int tag = ResponderChain::tag(item);
            if (tag > MarkupLanguages::menuTagBase &&
                tag <= MarkupLanguages::menuTagBase + MarkupLanguages::count)
                item->setChecked(false);
        }
    }
    // Stored before the reload, because the render reads the language back from the defaults.
    defaults_.setInteger(index, QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage));
    reloadPreviewWithNewCSSStyle();
    if (auto *item = qobject_cast<QAction *>(sender))
        item->setChecked(true);
}

void PreviewController::showCSSStyleSelectorHudPanel(QObject *)
{
    // Made once as a tool window of the main window. Each call shows it, raises it and activates
    // it.
    if (!styleSheetPanel_) {
        styleSheetPanel_ = new StyleSheetPanel(QString(), widgets_.window);
        styleSheetPanel_->setWindowFlags(Qt::Tool);
    }
    styleSheetPanel_->show();
    styleSheetPanel_->raise();
    styleSheetPanel_->activateWindow();
}
