#include "library/windows/mainwindow.h"

#include "editor/batchreplacepanel.h"
#include "editor/changedspan.h"
#include "editor/editorsettingkeys.h"
#include "editor/fullscreenwindow.h"
#include "editor/lineendings.h"
#include "editor/markerjumpcontrol.h"
#include "editor/markuplanguages.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"

#include "documents/workfolder.h"
#include "library/attachments/attachmentcontroller.h"
#include "library/librarysettings.h"
#include "library/notebooks/firstrunsetup.h"
#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebookspane.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/notebookswitcher.h"
#include "library/notebooks/shownnotesaver.h"
#include "library/notebooks/sidebarlayout.h"
#include "library/notefile/colorlabel.h"
#include "library/notefile/notefile.h"
#include "library/notelist/notebookfolderwatcher.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/noteactions.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notefileoperations.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/notesharing.h"
#include "library/notes/noteview.h"
#include "library/notes/shownnote.h"
#include "library/preview/previewcontroller.h"
#include "library/preview/previewednote.h"
#include "library/quicknotes/quicknotescontroller.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/laststate.h"
#include "library/windows/notewindow.h"
#include "library/windows/notewindows.h"
#include "library/windows/swipegesture.h"
#include "library/windows/toolbarrows.h"
#include "markup/window/enginesettingscheck.h"
#include "platform/backgroundwork.h"
#include "platform/bundle.h"
#include "platform/delayedperform.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/closekeys.h"
#include "platform/window/windowgeometry.h"
#include "shared/appsupportfilepaths.h"
#include "shared/window/alerthelper.h"
#include "shared/window/questionbar.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// The colour-label pop-up's items: label order none, red, orange, yellow, green,
// blue, purple, gray, carrying their ColorLabelID as tag.
constexpr int labelPopupTags[] = {0, 6, 7, 5, 2, 4, 3, 1};

} // namespace

// The main editor as a view of the note it shows (see NoteView): its text, caret
// and history of edits, with the full-screen mode's text while it holds the note.
// It saves that note before another notebook is shown (ShownNoteSaver) and tells
// the preview which note it renders (PreviewedNote).
class MainWindow::EditorNoteView : public NoteView, public ShownNoteSaver, public PreviewedNote
{
public:
    explicit EditorNoteView(MainWindow &window) : w_(window) {}

    QTextDocument *noteDocument() const override { return w_.ui->theEditor->document(); }
    LineEndings::Text noteTextParts() const override { return w_.ui->theEditor->noteTextParts(); }
    QString documentText() const override { return w_.ui->theEditor->string(); }
    int caret() const override { return int(w_.ui->theEditor->selectedRange().location); }
    bool takeUnannouncedEdit() override
    {
        const bool typed = w_.ui->theEditor->postPendingTextChangedNotice();
        return w_.fullScreen_->takePendingText() || typed;
    }
    void bringInWaitingInput() override
    {
        // Keys typed while a note was still being opened are the note's: its whole
        // text comes in and they go into it.
        if (!w_.ui->theEditor->holdsWaitingKeys())
            return;
        w_.session_->finishReading();
        w_.ui->theEditor->finishOpening();
    }
    void undoEdit() override { w_.ui->theEditor->undo(); }
    void redoEdit() override { w_.ui->theEditor->redo(); }
    void standingChanged(Standing) override {}
    void noteRead(const LoadedNote &loaded) override
    {
        // A big note's text, read in the background, takes the place the editor kept
        // for it.
        w_.showNote(loaded.text, loaded.caret, loaded.editable, true);
    }
    void textReplacedFromDisk(const QString &text) override { w_.showTextFromDisk(text); }
    void questionRaised(const QuestionBar::Question &question) override
    {
        w_.questionBar_->ask(question);
        w_.fullScreen_->showQuestion();
    }
    void questionSettled() override
    {
        w_.questionBar_->dismiss();
        w_.fullScreen_->settleQuestion();
    }
    void noteMoved() override
    {
        // Renamed: the window shows it under its new name (a note moved to another
        // notebook leaves the list, which lets it go).
        if (w_.ui->noteNameField->text() != w_.session_->title()) {
            w_.ui->noteNameField->setText(w_.session_->title());
            w_.announceCurrentNoteTitle();
        }
    }
    void noteGone(const QString &) override
    {
        // Nothing typed here reaches the note any more; the list lets it go.
        w_.ui->theEditor->setReadOnly(true);
    }

    bool saveShownNote() override { return w_.session_->flush(); }
    Place previewedNote() const override
    {
        return {w_.store_->savePath(), w_.session_->hasNote() ? w_.session_->title() : QString()};
    }

private:
    MainWindow &w_;
};

MainWindow::MainWindow(QWidget *parent) : MainWindow(UserDefaults::standard(), parent) {}

MainWindow::MainWindow(UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), defaults_(defaults),
      folderChooser_(&FirstRunPanel::chooseFolderWithDialog),
      // At once, like the panel promises: nothing is stored and nobody is told.
      quit_([](int status) { std::exit(status); })
{
    init();
}

MainWindow::~MainWindow()
{
    disconnect(&NotebookListChanges::shared(), nullptr, this, nullptr);
    disconnect(&LibrarySettings::shared(), nullptr, this, nullptr);
    // The note windows go while the note they may be views of is still whole, and
    // the editor leaves its note while it is still the window's.
    delete noteWindows_;
    noteWindows_ = nullptr;
    delete session_;
    session_ = nullptr;
}

NotebookSidebar *MainWindow::navigationView() const
{
    return ui->navigationView;
}
NoteEditor *MainWindow::theEditor() const
{
    return ui->theEditor;
}
QLineEdit *MainWindow::noteNameField() const
{
    return ui->noteNameField;
}
QComboBox *MainWindow::notebookPopup() const
{
    return ui->notebookPopup;
}
QComboBox *MainWindow::colorLabelTagPopupButton() const
{
    return ui->colorLabelTagPopupButton;
}
QToolButton *MainWindow::editInButton() const
{
    return ui->editInButton;
}
void MainWindow::init()
{
    ui->setupUi(this);
    // Size, place and maximised state as the user left them.
    WindowGeometry::manage(this, QStringLiteral("MainWindow"), QSize(1020, 660), nullptr,
                           defaults_);
    ui->mainSplitter->setStretchFactor(0, 0);
    ui->mainSplitter->setStretchFactor(1, 1);
    ui->mainSplitter->setSizes({280, 740});
    applicationFolders_ = EditInApplications::applicationFolders();

    store_ = new NotebookStore(defaults_, this);
    editorView_ = std::make_unique<EditorNoteView>(*this);
    session_ = new ShownNote(defaults_, *editorView_, this);
    noteList_ = new NoteListController(defaults_, *store_, *session_, ui->noteListView, this);
    connect(noteList_, &NoteListController::shownNoteClosed, this, [this] {
        ui->noteNameField->clear();
        showNoEntrySelected();
        announceCurrentNoteTitle();
    });
    connect(noteList_, &NoteListController::rowChosen, this,
            [this](int row) { showNoteOfRow(row); });
    // The Next/Previous Entry commands reach the list.
    ResponderChain::addWindowResponder(this, noteList_);
    switcher_ =
        new NotebookSwitcher(*store_, ui->notebookPopup, ui->navigationView, *editorView_, this);
    connect(switcher_, &NotebookSwitcher::leavingNotebook, this,
            &MainWindow::rememberLastSelection);
    connect(switcher_, &NotebookSwitcher::notebookChanged, this, &MainWindow::showNotebook);

    // Questions about the note's file are asked in a bar above the text: typing goes
    // on into the note while the question waits.
    questionBar_ = new QuestionBar(ui->contentBox);
    ui->contentLayout->insertWidget(0, questionBar_);
    connect(questionBar_, &QuestionBar::answered, session_, &ShownNote::answerQuestion);
    connect(session_, &ShownNote::noteLetGo, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (session_->hasNote())
                    noteList_->listNotebookSelecting(session_->fileName());
                else
                    noteList_->listNotebook();
            },
            Qt::QueuedConnection);
    });

    connect(session_, &ShownNote::noteCreated, noteList_,
            [this](const QString &name) { noteList_->listNotebookSelecting(name); });
    connect(session_, &ShownNote::noteSaved, noteList_, &NoteListController::reformatLater);
    connect(session_, &ShownNote::noteRemoved, noteList_, &NoteListController::reformatLater);
    connect(ui->notebookPopup, &QComboBox::activated, switcher_,
            [this] { switcher_->selectFromPopup(ui->notebookPopup); });
    connect(ui->addNoteBookButton, &QToolButton::clicked, this,
            [this] { showNotebookPreferences(); });
    PreviewController::Widgets previewWidgets;
    previewWidgets.window = this;
    previewWidgets.editor = ui->theEditor;
    previewWidgets.editSegment = ui->editSegment;
    previewWidgets.previewSegment = ui->previewSegment;
    previewWidgets.contentStack = ui->contentStack;
    previewWidgets.webViewContainer = ui->webViewContainer;
    previewWidgets.counter = ui->wordAndCharCounter;
    preview_ = new PreviewController(defaults_, previewWidgets, *editorView_, this);
    connect(preview_, &PreviewController::webViewActivationChanged, this,
            &MainWindow::activationChanged);
    connect(session_, &ShownNote::noteSaved, preview_,
            [this] { preview_->updateWordAndCharCounter(); });
    nameField_ =
        new NameFieldController(defaults_, *session_, *store_, *noteList_,
                                {this, ui->noteNameField, ui->theEditor, ui->noteListView}, this);
    connect(nameField_, &NameFieldController::emptyEditorNeeded, this, [this](bool editable) {
        // A note that could not be left (its edit not written) stays shown.
        if (!editable && session_->hasNote())
            return;
        noteList_->setShownFile(QString());
        showNote(QString(), 0, editable);
        ui->colorLabelTagPopupButton->setCurrentIndex(0);
    });
    attachments_ = new AttachmentController(
        defaults_, {this, ui->mainSplitter, ui->toggleAttachmentButton}, *store_, this);
    connect(attachments_, &AttachmentController::attachmentsChanged, this, [this] {
        noteList_->reformatLater();
        preview_->noteShown();
    });
    quickNotes_ = new QuickNotesController(
        defaults_,
        {this, ui->noteListView, ui->toolbarLayout, ui->wordAndCharCounter, ui->theEditor}, *store_,
        this);
    // A web note is asked about where the user types: the main window is brought
    // forward only when no view of a note has the keys.
    connect(quickNotes_, &QuickNotesController::webNoteArrived, this, [this] {
        if (!noteViewWithTheKeys())
            ResponderChain::sendAction("showMainWindow", this);
    });
    connect(quickNotes_, &QuickNotesController::webNoteAsked, this, &MainWindow::askWebNoteInView);
    // Another notebook: a name search still running for the last one stops, and the
    // quick notes list the new one's.
    connect(this, &MainWindow::notebookSelected, nameField_,
            &NameFieldController::notebookSelected);
    connect(this, &MainWindow::notebookSelected, quickNotes_,
            &QuickNotesController::notebookChangedReloadNotes);
    connect(switcher_, &NotebookSwitcher::notebookSelected, this, [this] {
        Q_EMIT notebookSelected();
        loadRememberedLastSelection();
    });
    connect(nameField_, &NameFieldController::currentNoteTitleChanged, this,
            &MainWindow::currentNoteTitleChanged);
    connect(this, &MainWindow::currentNoteTitleChanged, attachments_,
            &AttachmentController::setNoteTitle);
    connect(quickNotes_->webNoteBar(), &QuestionBar::answered, this, [this] {
        if (webNoteViewBar_)
            webNoteViewBar_->deleteLater();
    });
    // A page's note is asked about above the text, where it takes no key from it.
    ui->contentLayout->insertWidget(1, quickNotes_->webNoteBar());
    // A note's first save makes its package, which its attachments live in.
    connect(session_, &ShownNote::noteCreated, attachments_,
            [this] { attachments_->reloadTheAttachments(); });

    folderWatcher_ = new NotebookFolderWatcher(noteList_->model(), *store_, this);
    // A list showing search hits is left to the search.
    connect(folderWatcher_, &NotebookFolderWatcher::folderChanged, noteList_, [this] {
        if (!nameField_->showsSearchHits())
            noteList_->rescan();
    });
    // The title counts what the list shows: the hits of a search, a notebook just
    // switched to, a note added or removed.
    const auto retitle = [this] {
        setupNotebookWindowTitleForSelection(ui->notebookPopup->currentIndex());
    };
    connect(&noteList_->model(), &QAbstractItemModel::modelReset, this, retitle);
    connect(&noteList_->model(), &QAbstractItemModel::rowsInserted, this, retitle);
    connect(&noteList_->model(), &QAbstractItemModel::rowsRemoved, this, retitle);

    editInMenu_ = new QMenu(this);
    ui->editInButton->setMenu(editInMenu_);

    NoteActions::Parts noteParts;
    noteParts.target = {this, noteList_, ui->theEditor, store_, session_};
    noteParts.labelPopup = ui->colorLabelTagPopupButton;
    noteParts.toolbar = ui->toolbarLayout;
    noteParts.toolbarAnchor = ui->colorLabelTagPopupButton;
    noteActions_ = new NoteActions(defaults_, noteParts, this);
    ui->contentLayout->insertWidget(2, noteActions_->sharing().exportNotice());
    auto *swipe = new SwipeGesture(this);
    connect(swipe, &SwipeGesture::swipedToNext, this,
            [this] { noteList_->selectNextItemInTable(); });
    connect(swipe, &SwipeGesture::swipedToPrevious, this,
            [this] { noteList_->selectPreviousItemInTable(); });

    batchReplacer_ = new BatchReplacePanel(defaults_, this);
    batchReplacer_->setTextView(ui->theEditor);
    auto *batchButton = new QToolButton(ui->toolbarContent);
    batchButton->setObjectName(QStringLiteral("toolbar_batch"));
    batchButton->setText(
        StringsTable::text(QStringLiteral("FastBatchReplace"), QStringLiteral("toolbar_batch")));
    ui->toolbarLayout->insertWidget(ui->toolbarLayout->indexOf(ui->wordAndCharCounter),
                                    batchButton);
    connect(batchButton, &QToolButton::clicked, batchReplacer_,
            [this] { batchReplacer_->showPanel(); });
    ui->toolbarLayout->insertWidget(ui->toolbarLayout->indexOf(ui->editSegment),
                                    new MarkerJumpControl(ui->theEditor, ui->toolbarContent));
    fullScreen_ = new FullScreenHandOver(
        defaults_, {this, ui->theEditor, session_, ui->toolbarLayout, ui->wordAndCharCounter},
        this);
    // Whatever changes the note's text asks for its save after a pause.
    connect(ui->theEditor, &NoteEditor::textChangedShouldBeSaved, this,
            &MainWindow::textHasChangedAndShouldBeSaved);
    // An edit of most of a long note shows another document: the note's own windows
    // let go of the one they mirror and follow the new one, as after an opening.
    ui->theEditor->longText().setWholeTextSwapsEnabled(true);
    ui->theEditor->longText().setLongEditsInPieces(true);
    connect(&ui->theEditor->longText(), &LongTextEditing::documentWillBeSwapped, session_,
            &ShownNote::editorDocumentWillChange);
    connect(&ui->theEditor->longText(), &LongTextEditing::documentSwapped, session_,
            &ShownNote::editorDocumentChanged);
    connect(batchReplacer_, &BatchReplacePanel::textChangedShouldBeSaved, this,
            &MainWindow::textHasChangedAndShouldBeSaved);
    connect(fullScreen_, &FullScreenHandOver::textChangedShouldBeSaved, this,
            &MainWindow::textHasChangedAndShouldBeSaved);
    connect(fullScreen_, &FullScreenHandOver::syncDue, this, &MainWindow::fullscreenSync);
    noteWindows_ = new NoteWindows(defaults_, *session_, this);
    ResponderChain::addWindowResponder(this, noteWindows_);
    connect(&noteActions_->fileCommands(), &NoteFileCommands::separateWindowWanted, noteWindows_,
            &NoteWindows::openAfterSaving);

    appearanceMenu_ = new QMenu(
        StringsTable::text(QStringLiteral("MainMenu"), QStringLiteral("MENU_APPEARANCE")), this);
    appearanceMenu_->setProperty("tag", 1111);
    titlebarItem_ = appearanceMenu_->addAction(QString());
    titlebarItem_->setProperty("tag", 111102);
    connect(titlebarItem_, &QAction::triggered, this,
            [this] { toggleWindowTitlebar(titlebarItem_); });
    // The setting may have changed elsewhere (the preferences) since the last showing.
    connect(appearanceMenu_, &QMenu::aboutToShow, this, [this] {
        titlebarItem_->setText(localized(
            defaults_.boolForKey(QStringLiteral("WINDOW_SHOW_TITLEBAR")) ? "MENU_HIDE_TITLEBAR"
                                                                         : "MENU_SHOW_TITLEBAR"));
    });
}

void MainWindow::setUp()
{
    // The toolbar sizes of the current system; the label colour of "none" follows
    // the appearance, which follows the desktop (there is no theme item to offer).
    ui->addNoteBookButton->setFixedSize(42, 25);
    ui->editInButton->setText(localized("TOOLBAR_EDIT_IN"));
    ui->toggleAttachmentButton->setText(localized("TOOLBAR_ATTACHMENTS"));
    ui->editSegment->setText(localized("TOOLBAR_EDIT"));
    ui->previewSegment->setText(localized("TOOLBAR_PREVIEW"));
    ui->addNoteBookButton->setToolTip(localized("TOOLBAR_NOTEBOOKS_TOOLTIP"));
    ui->editInButton->setFixedHeight(25);
    ui->toggleAttachmentButton->setFixedHeight(25);
    ui->wordAndCharCounter->setMinimumWidth(100);

    if (defaults_.boolForKey(QStringLiteral("WINDOW_SHOW_TITLEBAR"))) {
        titlebarItem_->setText(localized("MENU_HIDE_TITLEBAR"));
    } else {
        titlebarItem_->setText(localized("MENU_SHOW_TITLEBAR"));
    }
    setUpColorLabelPopup();
    updateEditInPulldownWithExternalApp();
    // On a screen too narrow for the toolbar (a large scale factor) its items go
    // into two rows rather than over each other; the window is never narrower than
    // the two rows.
    auto *rows = new ToolbarRows(ui->toolbarLayout, ui->toolbarSpacer, this);
    ui->windowLayout->insertWidget(ui->windowLayout->indexOf(ui->toolbarContent) + 1,
                                   rows->secondRow());
    setMinimumWidth(qMax(minimumWidth(), rows->narrowestWidth()));

    ui->noteNameField->setPlaceholderText(localized("THE_CURRENT_FILENAME_PLACEHOLDER"));
    QFont nameFont = ui->noteNameField->font();
    nameFont.setPointSize(18);
    ui->noteNameField->setFont(nameFont);
    showNoEntrySelected();
    ui->theEditor->setUp();

    // Nothing else of the window starts before there is a notebook to show.
    if (store_->records().isEmpty() && !runFirstRunPanel()) {
        if (quit_)
            quit_(0);
        return;
    }

    if (menuBar() && !menuBar()->actions().contains(appearanceMenu_->menuAction())) {
        // Before Help, which stays last.
        QAction *help = nullptr;
        for (QAction *item : menuBar()->actions())
            if (item->menu() && item->menu()->objectName() == QLatin1String("menu_help"))
                help = item;
        menuBar()->insertMenu(help, appearanceMenu_);
    }

    followAnnouncements();
    // A chosen interpreter is tried in the background: the window does not wait.
    EngineSettingsCheck::performCheckInBackground(this);
    // What the program left half done when it was killed (a copy or move of a note,
    // a rename, a save's temporary file, an export) is finished or cleared; none of it is ever
    // listed, so the window need not wait for it either.
    QStringList notebookFolders;
    for (const NotebookRecord &record : store_->records())
        notebookFolders.append(record.savePath());
    BackgroundWork::run(
        this,
        [notebookFolders] {
            for (const QString &folder : notebookFolders) {
                if (!folder.isEmpty() && NoteFileOperations::repairInterrupted(folder) > 0)
                    Log::message(
                        QStringLiteral("Repaired what an interrupted run left in %1").arg(folder));
            }
            // An export's work folder beside the user's documents.
            if (WorkFolder::removeInterrupted() > 0)
                Log::message(QStringLiteral("Removed what an interrupted export left"));
        },
        [] {});
    restoreLastNotebookAndNote();
}

void MainWindow::setFolderChooser(FirstRunPanel::FolderChooser chooser)
{
    folderChooser_ = std::move(chooser);
}

void MainWindow::setQuitHandlerForTesting(std::function<void(int)> quit)
{
    quit_ = std::move(quit);
}

bool MainWindow::runFirstRunPanel()
{
    FirstRunSetup setup(defaults_);
    FirstRunPanel panel(setup, isVisible() ? this : nullptr);
    panel.setFolderChooser(folderChooser_);
    firstRunPanel_ = &panel;
    const bool created = panel.exec() == QDialog::Accepted;
    firstRunPanel_ = nullptr;
    setup.setPathSelected(false);
    return created;
}

void MainWindow::setVisible(bool visible)
{
    if (visible && firstRunPanel_) {
        firstRunPanel_->raise();
        firstRunPanel_->activateWindow();
        return;
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::followAnnouncements()
{
    const NotebookListChanges &notebooks = NotebookListChanges::shared();
    connect(&notebooks, &NotebookListChanges::updated, this,
            [this] { followNotebookListUpdate(); });
    connect(&notebooks, &NotebookListChanges::orderUpdated, this,
            [this] { followNotebookListReorder(); });
    const LibrarySettings &library = LibrarySettings::shared();
    connect(&library, &LibrarySettings::notesListingChanged, this,
            [this] { noteList_->relistNotebook(); });
    connect(&library, &LibrarySettings::notebooksListingChanged, this,
            &MainWindow::notebookSelected);
    connect(&library, &LibrarySettings::sidebarChanged, this,
            [this] { switcher_->selectFromPopup(nullptr); });
    connect(&library, &LibrarySettings::editInApplicationChanged, this,
            [this] { updateEditInPulldownWithExternalApp(); });
}

void MainWindow::writeNotesBeforeExport()
{
    session_->flush();
    if (noteWindows_)
        noteWindows_->saveAll();
}

void MainWindow::setUpColorLabelPopup()
{
    QComboBox *popup = ui->colorLabelTagPopupButton;
    popup->clear();
    const bool dark = isDarkMode();
    for (int tag : labelPopupTags) {
        popup->addItem(QStringLiteral("\u25C9 "), tag);
        popup->setItemData(popup->count() - 1, ColorLabel::color(tag, dark), Qt::ForegroundRole);
    }
    connect(popup, &QComboBox::activated, this, [this, popup](int index) {
        const int label = popup->itemData(index).toInt();
        session_->setColorLabel(label);
        if (session_->hasNote() && QFileInfo::exists(session_->notePath()))
            ColorLabel::setLabelForFile(label, session_->notePath());
        noteList_->reformatLater();
    });
}

bool MainWindow::isDarkMode() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

// ---------------------------------------------------------------- window state

void MainWindow::setupSidebar()
{
    sidebarHidden_ = defaults_.boolForKey(QStringLiteral("Sidebar_IsNOTVisible"));
    sideBar_IsSlim_ = defaults_.boolForKey(QStringLiteral("Sidebar_IsSlim"));
    switcher_->setSidebarLayout(SidebarLayout::imageSizeFor(sideBar_IsSlim_).toSize(),
                                NotebookStore::sidebarItemCount(sideBar_IsSlim_));
    ui->navigationView->setButtonsHeight(SidebarLayout::buttonsHeightFor(sideBar_IsSlim_));
    const SidebarLayout::ModeChange change = SidebarLayout::setupSidebar(
        sidebarHidden_, sideBar_IsSlim_, ui->scrollViewNavigationBar->isVisibleTo(this),
        ui->scrollViewNavigationBar->maximumWidth());
    // The splitter moves the views beside the strip: only its width and presence count.
    ui->scrollViewNavigationBar->setFixedWidth(int(change.width));
    ui->scrollViewNavigationBar->setVisible(change.shown);
}

void MainWindow::showNotebookPreferences()
{
    if (!notebookPrefs_) {
        notebookPrefs_ = new NotebooksPane(defaults_, this);
        QWidget *view = notebookPrefs_->preferenceView();
        view->setParent(this, Qt::Window);
        view->setWindowTitle(localized("PREFERENCES_Folders_TITLE"));
        WindowGeometry::manage(view, QStringLiteral("Notebooks"), QSize(680, 400), this, defaults_);
        CloseKeys::install(view, CloseKeys::Kind::Panel);
    }
    QWidget *view = notebookPrefs_->preferenceView();
    view->show();
    view->raise();
    view->activateWindow();
}

void MainWindow::toggleWindowTitlebar(QObject *sender)
{
    const bool shown = defaults_.boolForKey(QStringLiteral("WINDOW_SHOW_TITLEBAR"));
    auto *item = qobject_cast<QAction *>(sender);
    defaults_.setBool(!shown, QStringLiteral("WINDOW_SHOW_TITLEBAR"));
    if (!shown) {
        showWindowTitlebar();
        if (item)
            item->setText(localized("MENU_HIDE_TITLEBAR"));
    } else {
        hideWindowTitleBar();
        if (item)
            item->setText(localized("MENU_SHOW_TITLEBAR"));
    }
}

void MainWindow::showWindowTitlebar()
{
    setupNotebookWindowTitleForSelection(ui->notebookPopup->currentIndex());
}

void MainWindow::hideWindowTitleBar()
{
    // The desktop draws the title bar; hiding the title leaves the program's name.
    setWindowTitle(QString());
}

void MainWindow::saveLastState()
{
    session_->flush();
    LastState::save(defaults_, ui->notebookPopup->currentIndex(), ui->noteNameField->text());
}

void MainWindow::rememberLastSelection()
{
    // A notebook left before its listing came in had no note chosen in it: the one
    // remembered for it stays.
    if (noteList_->isListing() && ui->noteNameField->text().isEmpty())
        return;
    store_->rememberLastSelection(ui->noteNameField->text());
}

void MainWindow::loadRememberedLastSelection()
{
    const QString title = store_->rememberedLastSelection();
    if (title.isEmpty())
        return;
    const QString fileName = title + QLatin1Char('.') + NoteFile::defaultExtension(defaults_);
    noteList_->afterListing([this, fileName] { noteList_->selectFile(fileName); });
}

void MainWindow::updateEditInPulldownWithExternalApp()
{
    const QList<EditInApplications::Application> all =
        EditInApplications::allApplications(applicationFolders_);
    editInApps_ =
        EditInApplications::applicationsForTypes(all, EditInApplications::noteMimeTypes());
    const std::optional<QString> custom =
        defaults_.optionalString(QStringLiteral("previewInCustomAppName"));
    if (custom && !custom->isEmpty()) {
        if (std::optional<EditInApplications::Application> app =
                EditInApplications::applicationNamed(all, *custom))
            editInApps_.append(*app);
    }
    editInMenu_->clear();
    for (int i = 0; i < editInApps_.size(); ++i) {
        const EditInApplications::Application &app = editInApps_.at(i);
        QAction *item = editInMenu_->addAction(QIcon::fromTheme(app.icon), app.name);
        connect(item, &QAction::triggered, this, [this, i] { editInChosen(i); });
    }
}

void MainWindow::editInChosen(int index)
{
    if (index >= 0 && index < editInApps_.size())
        noteActions_->sharing().editInApplication(editInApps_.at(index));
}

// ---------------------------------------------------------------- notebooks

qint64 MainWindow::shownNoteFileSize() const
{
    return session_->hasNote() ? QFileInfo(session_->textFilePath()).size() : 0;
}

void MainWindow::restoreLastNotebookAndNote()
{
    ui->navigationView->setSidebarDelegate(switcher_);
    notebookMenuInit();
    ui->navigationView->selectButtonAtRow(-1);
    const int index = LastState::notebookToRestore(defaults_, ui->notebookPopup->count());
    // The window is not shown yet: the user finds it with the notebook listed and the
    // note they left open.
    if (index < 0) {
        noteList_->finishListing();
        return;
    }
    ui->notebookPopup->setCurrentIndex(index);
    switcher_->selectFromPopup(nullptr);
    noteList_->finishListing();
    const QString file = LastState::fileToRestore(defaults_, noteList_->files(),
                                                  NoteFile::defaultExtension(defaults_));
    if (!file.isNull())
        noteList_->selectRow(noteList_->model().rowOf(file), false);
    // The user goes on writing where they stopped: the first key typed is the note's
    // (one still being read in waits for its text).
    if (noteList_->shownRow() >= 0)
        ui->theEditor->setFocus(Qt::OtherFocusReason);
}

void MainWindow::notebookMenuInit()
{
    QComboBox *popup = ui->notebookPopup;
    const int remembered = popup->count() ? popup->currentIndex() : -1;
    setupSidebar();
    NotebookSidebar *sideBar = ui->navigationView;
    const int itemCount = switcher_->sidebarItemCount();
    if (sideBar->getNumberOfRows() >= 2 && sideBar->getNumberOfRows() != itemCount &&
        sideBar->getNumberOfRows() != itemCount + 1) {
        while (sideBar->getNumberOfRows() > 1)
            sideBar->removeItemAtRow(sideBar->getNumberOfRows() - 1);
    }
    const QList<NotebookRecord> records = store_->records();
    int selection = remembered >= 0 && remembered < records.size() ? remembered : 0;

    const QSignalBlocker blocker(popup);
    popup->clear();
    for (int i = 0; i < records.size(); ++i) {
        const NotebookRecord &record = records.at(i);
        const QPixmap icon = NotebookIcon::forFolder(record.documentPath,
                                                     switcher_->sidebarImageSize(), record.name);
        const QPixmap grey = QPixmap::fromImage(NotebookIcon::grayScale(icon.toImage()));
        const QIcon small(icon.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        popup->addItem(small, record.name);
        if (i < itemCount) {
            if (sideBar->cellForItem(i))
                sideBar->changeButtonAtRow(i, record.name, icon, grey);
            else
                sideBar->addButtonWithTitle(record.name, icon, grey);
        }
    }
    sideBar->selectButtonAtRow(NotebookStore::sidebarRow(selection, itemCount));
    while (sideBar->getNumberOfRows() > records.size())
        sideBar->removeItemAtRow(sideBar->getNumberOfRows() - 1);

    store_->setCurrentIndexWithoutSorting(selection);
    if (store_->currentIndex() >= 0)
        selection = store_->currentIndex();
    popup->setCurrentIndex(records.isEmpty() ? -1 : selection);
    Q_EMIT notebookSelected();
    setupNotebookWindowTitleForSelection(selection);
    noteList_->relistNotebook();
    ui->scrollViewNavigationBar->update();
}

void MainWindow::followNotebookListUpdate()
{
    if (ui->notebookPopup->count() > store_->count())
        switcher_->selectFromPopup(nullptr);
    DelayedPerform::perform(this, QStringLiteral("notebookMenuInit"), 1000,
                            [this] { notebookMenuInit(); });
}

void MainWindow::followNotebookListReorder()
{
    QComboBox *popup = ui->notebookPopup;
    const int index = NotebookStore::indexAfterReorder(store_->records(), popup->currentText(),
                                                       popup->currentIndex());
    popup->setCurrentIndex(index);
    switcher_->showInSidebar(index);
    DelayedPerform::perform(this, QStringLiteral("notebookMenuInit"), 1000,
                            [this] { notebookMenuInit(); });
}

void MainWindow::showNotebook(int index)
{
    // The notebook switched to shows no note, nothing selected, its title afresh.
    session_->close();
    ui->noteNameField->clear();
    showNoEntrySelected();
    notebookMenuInit();
    setupNotebookWindowTitleForSelection(index);
    noteList_->clearSelection();
}

void MainWindow::setupNotebookWindowTitleForSelection(int index)
{
    // The title is shown exactly when the title-bar item says so; the count is a
    // part of it.
    if (!defaults_.boolForKey(QStringLiteral("WINDOW_SHOW_TITLEBAR"))) {
        setWindowTitle(QString());
        return;
    }
    setWindowTitle(store_->windowTitle(index, noteList_->files().size()));
}

// ---------------------------------------------------------------- note list

void MainWindow::announceCurrentNoteTitle()
{
    Q_EMIT currentNoteTitleChanged(ui->noteNameField->text());
}

void MainWindow::showNoEntrySelected()
{
    // The editor shows no note: it left the one it showed before (another view of
    // that note goes on with its owner). One whose edit could not be written stays.
    if (!session_->close())
        return;
    ui->theEditor->showPlaceholder(localized("NO_ENTRY_SELECTED"));
    noteList_->setShownFile(QString());
    preview_->noteShown();
}

// ---------------------------------------------------------------- loading and saving

void MainWindow::showNote(const QString &text, int caret, bool editable, bool awaited)
{
    // The editor may put the text into a new document: it leaves the note's other
    // views until the whole text is in, and then joins them, taking what they typed
    // meanwhile.
    session_->editorWillRebuild();
    // The editor keeps the note's line ends and sends no save notice for this. A
    // long note shows its first screenful at once, read-only; the rest follows
    // once the whole text is in.
    auto ready = [this, editable] {
        ui->theEditor->setReadOnly(!editable);
        session_->editorIsWhole();
        batchReplacer_->findMatches();
        preview_->noteShown();
    };
    if (awaited)
        ui->theEditor->openAwaitedNoteText(text, caret, std::move(ready));
    else
        ui->theEditor->openNoteText(text, caret, std::move(ready));
}

void MainWindow::awaitNote()
{
    session_->editorWillRebuild();
    // Nothing of the note being left stays in view, and nothing typed reaches it:
    // the keys wait for the note being read.
    ui->theEditor->awaitNoteText();
    preview_->noteShown();
}

QWidget *MainWindow::noteViewWithTheKeys() const
{
    QWidget *active = QApplication::activeWindow();
    if (!active || active == this)
        return nullptr;
    if (qobject_cast<NoteWindow *>(active))
        return active;
    FullScreenMode *mode = fullScreen_ ? fullScreen_->mode() : nullptr;
    if (mode && mode->isOpen() && active == mode->window())
        return active;
    return nullptr;
}

void MainWindow::askWebNoteInView(const QuestionBar::Question &question)
{
    delete webNoteViewBar_.data();
    QWidget *view = noteViewWithTheKeys();
    if (!view)
        return;
    // Over the top of the view's text, taking no key from it; answered there or in
    // the main window's bar, whichever the user uses.
    auto *bar = new QuestionBar(view);
    webNoteViewBar_ = bar;
    connect(bar, &QuestionBar::answered, quickNotes_, &QuickNotesController::answerWebNote);
    const QRect area = view->rect();
    const int width = std::min(720, std::max(200, area.width() - 40));
    bar->setFixedWidth(width);
    bar->ask(question);
    bar->adjustSize();
    bar->move(area.x() + (area.width() - width) / 2, area.y() + 20);
    bar->raise();
}

void MainWindow::showTextFromDisk(const QString &text)
{
    NoteEditor *editor = ui->theEditor;
    // The keys typed into a long note still being put in go in before the change.
    editor->finishOpening();
    const QString lineFeeds = LineEndings::toLineFeeds(text);
    const LineEndings::Style style = LineEndings::detect(text);
    if (LineEndings::fromLineFeeds(lineFeeds, style) != text) {
        // Line ends of more than one kind, which the editor gives back as they came
        // only from a text shown anew.
        QScrollBar *bar = editor->verticalScrollBar();
        const int scrolled = bar->value();
        showNote(text, int(editor->selectedRange().location), !editor->isReadOnly());
        bar->setValue(scrolled);
        return;
    }
    // Only what differs is replaced, as one step Undo takes back: the caret, the
    // selection and the scroll position stay where they were unless the change
    // covers them. Every other view of the note follows.
    // Line ends of another kind than before are the note's from now on. The text
    // stays in its document, which every other view follows.
    ChangedSpan::replace(*editor, lineFeeds);
    editor->setNoteLineEnds(style);
    preview_->noteShown();
}

void MainWindow::showNoteOfRow(int row)
{
    const QString fileName = noteList_->files().value(row);
    if (session_->hasNote() && session_->folder() == store_->savePath() &&
        session_->fileName() == fileName) {
        // The note shown already (a relist selected it again): keep the editor as it is.
        noteList_->setShownFile(fileName);
        return;
    }
    const NoteSession::Loaded loaded = session_->open(store_->savePath(), fileName);
    if (loaded.refused) {
        // The edit of the note being left could not be written: stay with it, and
        // highlight no other note (none when the list does not show it).
        noteList_->selectQuietly(noteList_->shownRow());
        return;
    }
    noteList_->setShownFile(fileName);
    ui->noteNameField->setText(loaded.title);
    // A title longer than the field shows its beginning, unless the user is typing there.
    if (!ui->noteNameField->hasFocus())
        ui->noteNameField->setCursorPosition(0);
    if (loaded.reading)
        awaitNote();
    else
        showNote(loaded.text, loaded.caret, loaded.editable);
    const int popupIndex = ui->colorLabelTagPopupButton->findData(loaded.label);
    ui->colorLabelTagPopupButton->setCurrentIndex(popupIndex < 0 ? 0 : popupIndex);
    announceCurrentNoteTitle();
}

void MainWindow::textHasChangedAndShouldBeSaved()
{
    if (!session_)
        return;
    preview_->textChanged();
    // The editor is read-only while the full-screen mode holds the text (which
    // announces its own edits).
    if (!session_->hasNote() || ui->theEditor->isReadOnly())
        return;
    session_->textHasChangedAndShouldBeSaved();
}

void MainWindow::windowDidResignMain()
{
    session_->windowDidResignMain();
    folderWatcher_->windowResigned();
}

void MainWindow::windowDidBecomeMain()
{
    // Whatever another view of the note holds back comes here before a key does.
    if (session_->owner())
        session_->owner()->gatherViewsEdits();
    // A file changed elsewhere meanwhile reaches every view of the note through its
    // owner.
    const NoteSession::Reactivation back = session_->windowDidBecomeMain();
    if (back.folderChanged && session_->hasNote())
        noteList_->listNotebookSelecting(session_->fileName());
    else if (back.folderChanged)
        noteList_->listNotebookSelecting(QString());
    else
        noteList_->reformat();
    folderWatcher_->windowBecameActive();
    announceCurrentNoteTitle();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        activationChanged();
}

void MainWindow::activationChanged()
{
    // The window is going: it shows no note any more.
    if (!session_)
        return;
    // The preview's page may have a window of its own inside this one: going there
    // and back leaves nothing, and going elsewhere from there leaves the window.
    const bool active = isActiveWindow() || preview_->webViewHasActiveWindow();
    if (active == isMain_)
        return;
    isMain_ = active;
    if (active)
        windowDidBecomeMain();
    else
        windowDidResignMain();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!session_->flush()) {
        // Closing now would throw the edit away. A failed write was told already; a
        // question waiting for its answer is named now, or the close (and a quit)
        // would just do nothing.
        if (session_->isAsking())
            session_->owner()->tellAnswerFirst();
        event->ignore();
        return;
    }
    saveLastState();
    event->accept();
}

// ---------------------------------------------------------------- counter and preview

QToolButton *MainWindow::editSegment() const
{
    return ui->editSegment;
}
QToolButton *MainWindow::previewSegment() const
{
    return ui->previewSegment;
}
QLabel *MainWindow::wordAndCharCounter() const
{
    return ui->wordAndCharCounter;
}

void MainWindow::fullscreenSync()
{
    const std::optional<FullScreenMode::TextData> data = fullScreen_->textData();
    if (!data)
        return;
    // Only what was typed in full screen since the last pull goes in.
    ChangedSpan::replace(*ui->theEditor, data->text);
    EditRange caret;
    caret.location = qBound(qsizetype(0), data->position, ui->theEditor->string().size());
    ui->theEditor->setSelectedRange(caret);
    // Each key typed in full screen announced its edit: the save is due a second
    // after the last of them, not a second after this hand-over.
    preview_->textChanged();
    if (session_->hasNote())
        session_->editHandedOver();
}
