/*
 * Builds and runs the preferences window: a toolbar of exclusive, checkable actions above a
 * stacked widget. Each pane sits on its own scroll-area page, and views_ and items_ map each tag
 * to its view and toolbar action. The constructor makes the window and then calls setUp, which
 * creates every pane, adds them in toolbar order and wires the general and batch-replace forms. It
 * then calls windowDidLoad to select the first pane. Toolbar actions switch panes through
 * selectedPrefPane. The general pane's plain settings go through PreferenceFormBinder; the file
 * extension, hot-key recorder, external app chooser and batch-replace table are handled here
 * against defaults_ and batchReplace_.
 */
#include "shell/preferencescontroller.h"

#include "documents/noteextension.h"
#include "documents/printingpane.h"
#include "documents/stylesheetcontroller.h"
#include "documents/stylesheetpanel.h"
#include "editor/batchreplacerulechanges.h"
#include "editor/responderchain.h"
#include "library/notebooks/notebookspane.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/closekeys.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/quickhelppopover.h"
#include "shell/appearancepane.h"
#include "shell/criticmarkuppane.h"
#include "shell/editorpane.h"
#include "shell/fileextensionvalidator.h"
#include "shell/fullscreenpane.h"
#include "shell/generalpreferences.h"
#include "shell/globalhotkey.h"
#include "shell/interpreterpane.h"
#include "shell/multimarkdownpane.h"
#include "shell/preferenceformbinder.h"
#include "shell/preferencepanetable.h"
#include "shell/typographypane.h"

#include "ui_preferences_batchreplace.h"
#include "ui_preferences_general.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {
// The strings table for the forms' texts, the window title, the column headers and the messages
// shown here.
const QString formTable = QStringLiteral("PreferencesController");

// The wheel turned over a pane scrolls it: a number field, pop-up or slider the
// pointer passes over on the way keeps its value, and changes only once the user
// has given it the focus.
class WheelScrollsThePane : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only wheel events over a control without focus are intercepted; a focused control gets
        // its wheel as usual.
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        // Ignored, the event goes on to the parents, up to the pane's scroll area.
        event->ignore();
        return true;
    }
};

// Covers spin boxes, pop-ups and sliders anywhere under pane, nested ones included, and skips all
// other widgets.
void guardFromTheWheel(QWidget *pane, QObject *guard)
{
    const QList<QWidget *> controls = pane->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (!qobject_cast<QAbstractSpinBox *>(control) && !qobject_cast<QComboBox *>(control) &&
            !qobject_cast<QAbstractSlider *>(control))
            continue;
        // Else the wheel would give the focus first and change the value next.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
}
} // namespace

PreferencesController::PreferencesController(QObject *parent)
    : PreferencesController(UserDefaults::standard(), parent)
{
}

// defaults_ is held as a reference for the controller's whole life, so the store passed in must
// outlive it. batchReplace_ is built on the same store.
PreferencesController::PreferencesController(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), batchReplace_(defaults)
{
    // Owned here (deleted in the destructor unless something deleted it first).
    window_ = new QMainWindow;
    // Escape closes it unless a control takes the key (the hot-key field records it).
    CloseKeys::install(window_, CloseKeys::Kind::Panel);
    WindowGeometry::manage(window_, QStringLiteral("Preferences"), QSize(780, 620), nullptr,
                           defaults_);
    // setUp has to come first: windowDidLoad selects a pane and reads general_'s widgets, which
    // setUp creates.
    setUp();
    windowDidLoad();
}

PreferencesController::~PreferencesController()
{
    // Recording is stopped first, so that listeners receive recordingHotKeyChanged(false) if
    // recording was still on.
    setRecordingHotKey(false);
    // The window holds the embedded views; the panes, our children, go after it.
    delete window_.data();
}

QMainWindow *PreferencesController::preferencesWindow() const
{
    return window_.data();
}

QWidget *PreferencesController::window() const
{
    return window_.data();
}

void PreferencesController::setUp()
{
    // Runs before batchForm_ exists. loadBatchReplaceTable returns early at this point, and only
    // the rules are loaded.
    load_BatchReplaceDicFromDefaults();

    // The first pane selection in windowDidLoad replaces this title with the pane's own title.
    window_->setWindowTitle(StringsTable::text(formTable, QStringLiteral("window_title")));
    toolbar_ = window_->addToolBar(QStringLiteral("thePreferencesToolbar"));
    toolbar_->setObjectName(QStringLiteral("thePreferencesToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbarItems_ = new QActionGroup(toolbar_);
    // Exclusive: checking one pane's action unchecks the one checked before.
    toolbarItems_->setExclusive(true);
    contentBox_ = new QStackedWidget(window_);
    window_->setCentralWidget(contentBox_);

    // The general and batch-replace panes are ours.
    generalPrevView_ = new QWidget;
    // The generated form classes are held by unique_ptr. The widgets they set up belong to the
    // plain views, which addPane places into scroll areas.
    general_ = std::make_unique<Ui::Preferences_General>();
    general_->setupUi(generalPrevView_);
    view_BatchReplacePrefs_ = new QWidget;
    batchForm_ = std::make_unique<Ui::Preferences_BatchReplace>();
    batchForm_->setupUi(view_BatchReplacePrefs_);

    // Every hosted pane is made now, in this order, so that what a pane writes when
    // it is made (the CriticMarkup styles) is there from the first opening on.
    multiMarkdownPane_ = new MultiMarkdownPane(this);
    criticMarkupPane_ = new CriticMarkupPane(defaults_, this);
    printingPane_ = new PrintingPane(this);
    appearancePane_ = new AppearancePane(defaults_, this);
    fullScreenPane_ = new FullScreenPane(defaults_, this);
    editorPane_ = new EditorPane(defaults_, this);
    typographyPane_ = new TypographyPane(defaults_, this);
    notebooksPane_ = new NotebooksPane(defaults_, this);
    interpreterPane_ = new InterpreterPane(this);
    // The style-sheet list is a widget of its own; the window owns it.
    styleSheetPanel_ = new StyleSheetPanel;

    // Toolbar order.
    addPane(PreferencePaneTable::General, generalPrevView_);
    addPane(PreferencePaneTable::Editor, editorPane_->preferenceView());
    addPane(PreferencePaneTable::Typography, typographyPane_->preferenceView());
    addPane(PreferencePaneTable::Appearance, appearancePane_->preferenceView());
    addPane(PreferencePaneTable::Fullscreen, fullScreenPane_->preferenceView());
    // Folders is shown by the notebooks pane's view.
    addPane(PreferencePaneTable::Folders, notebooksPane_->preferenceView());
    addPane(PreferencePaneTable::Printer, printingPane_->preferenceView());
    addPane(PreferencePaneTable::StyleSheets, styleSheetPanel_);
    addPane(PreferencePaneTable::InterpreterPane, interpreterPane_->preferenceView());
    addPane(PreferencePaneTable::MultiMarkdownExe, multiMarkdownPane_->preferenceView());
    addPane(PreferencePaneTable::CriticMarkup, criticMarkupPane_->preferenceView());
    addPane(PreferencePaneTable::BatchReplace, view_BatchReplacePrefs_);

    setUpGeneralPane();
    setUpBatchReplacePane();

    // The batch-replace panel added a rule.
    connect(&BatchReplaceRuleChanges::shared(), &BatchReplaceRuleChanges::addedByPanel, this,
            [this] { load_BatchReplaceDicFromDefaults(); });
}

// Wraps view in a scroll-area page of contentBox_ and guards its number fields, pop-ups and
// sliders against the wheel. It records the view in views_ and adds a checkable toolbar action
// whose trigger selects this pane.
void PreferencesController::addPane(int tag, QWidget *view)
{
    // Tall panes scroll inside a window of ordinary height.
    auto *scroller = new QScrollArea(contentBox_);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(view);
    // The guard is made with the first pane and shared by every pane added after it.
    if (!wheelGuard_)
        wheelGuard_ = new WheelScrollsThePane(this);
    guardFromTheWheel(view, wheelGuard_);
    contentBox_->addWidget(scroller);
    views_[tag] = view;

    // "&" in an action's text marks a mnemonic; the titles mean the character itself.
    QString title = PreferencePaneTable::titleForTag(tag);
    // A title such as "Fonts & Colours" becomes "Fonts && Colours", which then shows a single
    // ampersand.
    QAction *item = toolbar_->addAction(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setCheckable(true);
    ResponderChain::setTag(item, tag);
    toolbarItems_->addAction(item);
    items_[tag] = item;
    // The tag is captured by value, so each action selects its own pane.
    connect(item, &QAction::triggered, this, [this, tag] { selectedPrefPane(tag); });
}

void PreferencesController::windowDidLoad()
{
    // initialTag is Folders, so a first showing opens the notebooks pane.
    selectedPrefPane(PreferencePaneTable::initialTag);
    // When the stored extension is the textbundle one, the pop-up shows the textbundle item and
    // the hand-typed extension field is disabled, as a user's pick does in
    // changeFileExtensionTextbundlePlain.
    if (defaults_.stringForKey(QString::fromLatin1(DefaultFileExtensionForEntries)) ==
        QLatin1String(TextbundleExtension)) {
        general_->fileExtensionSelection->setCurrentIndex(
            general_->fileExtensionSelection->findData(GeneralPreferences::textbundleTag));
        general_->fileextension->setEnabled(false);
    }
}

void PreferencesController::showWindow(QObject *)
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

QWidget *PreferencesController::viewForTag(int tag) const
{
    const auto found = views_.find(tag);
    // A null view for a tag that no pane was added under.
    return found == views_.end() ? nullptr : found->second;
}

QAction *PreferencesController::toolbarItem(int tag) const
{
    const auto found = items_.find(tag);
    return found == items_.end() ? nullptr : found->second;
}

// Returns false for a tag without a view, or for a view no longer inside contentBox_. Otherwise it
// switches the page, checks the action, sets the window title, records currentTag_ and returns
// true.
bool PreferencesController::selectedPrefPane(int tag)
{
    QWidget *view = viewForTag(tag);
    if (!view)
        return false;
    // The view sits in its scroll area, the page of the content box.
    QWidget *page = view->parentWidget();
    // Walks up from the view to the widget whose parent is the content box. That widget is the
    // scroll-area page, with the scroll area's viewport in between.
    while (page && page->parentWidget() != contentBox_)
        page = page->parentWidget();
    if (!page)
        return false;
    contentBox_->setCurrentWidget(page);
    // addPane fills views_ and items_ together, so any tag that has a view also has an action
    // here.
    items_.at(tag)->setChecked(true);
    window_->setWindowTitle(PreferencePaneTable::titleForTag(tag));
    currentTag_ = tag;
    // The toolbar's overflow row lies over the top of the pane: once a pane is
    // chosen from it, it closes.
    if (auto *overflow =
            toolbar_->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        overflow && overflow->isChecked())
        overflow->click();
    // The main window's style panel may have changed the folder or the choice.
    if (tag == PreferencePaneTable::StyleSheets && styleSheetPanel_->controller())
        styleSheetPanel_->controller()->loadItems();
    return true;
}

void PreferencesController::setUpGeneralPane()
{
    Ui::Preferences_General &ui = *general_;
    PreferenceFormBinder::localize(generalPrevView_, formTable);
    // Each item's data becomes its own index, for example 0 for the first item. That lets
    // windowDidLoad find the textbundle item with findData(textbundleTag), and lets
    // changeFileExtensionTextbundlePlain read the tag back from currentData.
    for (int i = 0; i < ui.fileExtensionSelection->count(); ++i)
        ui.fileExtensionSelection->setItemData(i, i);
    // bind runs after localize, so the pop-ups already hold their items when show selects the
    // stored one; an empty pop-up would end up with index -1.
    PreferenceFormBinder::bind(PreferenceBindings::Pane::General, generalPrevView_, this,
                               defaults_);

    // activated rather than currentIndexChanged, so the index set in windowDidLoad never writes an
    // extension.
    connect(ui.fileExtensionSelection, &QComboBox::activated, this,
            &PreferencesController::changeFileExtensionTextbundlePlain);
    auto *extensionValidator = new FileExtensionValidator(ui.fileextension);
    // A refused entry beeps and shows the refusal text in a tool tip just below the field.
    connect(extensionValidator, &FileExtensionValidator::refused, ui.fileextension,
            [field = ui.fileextension] {
                QApplication::beep();
                QToolTip::showText(
                    field->mapToGlobal(QPoint(0, field->height())),
                    StringsTable::text(formTable, QStringLiteral("FILE_EXTENSION_REFUSED")), field);
            });
    ui.fileextension->setValidator(extensionValidator);
    connect(ui.button_DragFormatHelp, &QPushButton::clicked, this,
            &PreferencesController::showDragFormatHelp);
    connect(ui.button_ChooseExternalApp, &QPushButton::clicked, this,
            &PreferencesController::previewInCustomAppSelection);
    auto *quickHelpItem = new QuickHelpPopover(generalPrevView_);
    quickHelpItem->attachButton(203, ui.button_ChooseExternalApp);
    quickHelpItem->attachButton(501, ui.checkbox_CountWhitespaces);
    // The name is set only by the chooser, through previewInCustomAppSelection; it is never typed.
    ui.previewInCustomAppNameTextfield->setReadOnly(true);
    ui.previewInCustomAppNameTextfield->setText(
        defaults_.stringForKey(QString::fromLatin1(GeneralPreferences::previewInCustomAppName)));
    // Stored in a member and called by previewInCustomAppSelection with the window as parent. This
    // one opens a file dialog that starts in the desktop applications folder and uses a localized
    // filter.
    appChooser_ = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(
            parent, QString(), QStringLiteral("/usr/share/applications"),
            StringsTable::text(formTable, QStringLiteral("APP_CHOOSER_FILTER")));
    };

    // The recorder shows the stored hot key.
    const QVariantMap stored = GeneralPreferences::recorderValue(defaults_);
    // Only a stored value that has modifierFlags fills the recorder and the cached fields.
    // Otherwise the recorder stays empty.
    if (stored.contains(QStringLiteral("modifierFlags"))) {
        characters_ = stored.value(QStringLiteral("characters")).toString();
        ignoringModifiers_ = stored.value(QStringLiteral("charactersIgnoringModifiers")).toString();
        keycode_ = stored.value(QStringLiteral("keyCode")).toLongLong();
        modflags_ = stored.value(QStringLiteral("modifierFlags")).toLongLong();
        // The key code and the modifier flags are ORed into one combined key, from which a
        // single-key sequence is built.
        ui.shortcutRecorder->setKeySequence(
            QKeySequence(QKeyCombination::fromCombined(int(keycode_ | modflags_))));
    }
    connect(ui.shortcutRecorder, &QKeySequenceEdit::editingFinished, this,
            &PreferencesController::saveTheShortCut);
    // The field hands its focus to the line edit inside it: watch both.
    ui.shortcutRecorder->installEventFilter(this);
    for (QWidget *inner : ui.shortcutRecorder->findChildren<QWidget *>())
        inner->installEventFilter(this);
    // Clearing goes through saveTheShortCut with an empty sequence, which saves an empty value.
    connect(ui.button_ClearShortcut, &QPushButton::clicked, this, [this] {
        general_->shortcutRecorder->clear();
        saveTheShortCut();
    });
    // Where no program may hold a key, the desktop's own shortcut runs a command.
    if (GlobalHotKey::runsOnWayland()) {
        auto *hint = new QLabel(
            StringsTable::text(QStringLiteral("StatusBar"), QStringLiteral("HOTKEY_WAYLAND_HINT")),
            ui.group_StatusBar);
        hint->setObjectName(QStringLiteral("label_hotKeyWaylandHint"));
        hint->setWordWrap(true);
        ui.formLayout_4->addRow(hint);
    }
}

void PreferencesController::setUpBatchReplacePane()
{
    Ui::Preferences_BatchReplace &ui = *batchForm_;
    PreferenceFormBinder::localize(view_BatchReplacePrefs_, formTable);
    QTableWidget *table = ui.tableview_Dictionary;
    // Two columns, search then replace, the order in which loadBatchReplaceTable fills them.
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels(
        {StringsTable::text(formTable, QStringLiteral("column_search")),
         StringsTable::text(formTable, QStringLiteral("column_replace"))});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    connect(ui.button_RemoveSingle, &QPushButton::clicked, this,
            &PreferencesController::batchReplace_Remove_Single);
    connect(ui.button_RemoveAll, &QPushButton::clicked, this,
            &PreferencesController::removeAllBatchReplaceRules);
    loadBatchReplaceTable();
}

// Takes the tag from the selected item's data and lets GeneralPreferences store the extension and
// return it. It then shows that extension in the field and disables the field only for textbundle.
void PreferencesController::changeFileExtensionTextbundlePlain()
{
    QComboBox *popup = general_->fileExtensionSelection;
    const int tag = popup->currentData().toInt();
    const QString extension = GeneralPreferences::changeFileExtension(defaults_, tag);
    // The field's signals stay blocked while its text is set from code.
    const QSignalBlocker quiet(general_->fileextension);
    general_->fileextension->setText(extension);
    general_->fileextension->setEnabled(tag != GeneralPreferences::textbundleTag);
}

// Forwards to announce under this action's name for the General pane. Nothing happens unless a
// General notice carries exactly this action string.
void PreferencesController::enteredANewFileExtensionByHandActionTrigger()
{
    PreferenceFormBinder::announce(PreferenceBindings::Pane::General,
                                   "enteredANewFileExtensionByHandActionTrigger");
}

bool PreferencesController::eventFilter(QObject *watched, QEvent *event)
{
    // general_ is null until setUp has made it, and then no event is treated as the recorder's.
    QWidget *recorder = general_ ? general_->shortcutRecorder : nullptr;
    if (recorder &&
        (watched == recorder || recorder->isAncestorOf(qobject_cast<QWidget *>(watched)))) {
        // Focus coming into the recorder or any widget inside it starts recording; losing focus or
        // being hidden stops it. The event then goes on unchanged.
        if (event->type() == QEvent::FocusIn)
            setRecordingHotKey(true);
        else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            setRecordingHotKey(false);
    }
    return QObject::eventFilter(watched, event);
}

void PreferencesController::setRecordingHotKey(bool recording)
{
    // The signal is emitted only on a real change, so repeated focus events inside the recorder
    // send it once.
    if (recording == recordingHotKey_)
        return;
    recordingHotKey_ = recording;
    Q_EMIT recordingHotKeyChanged(recording);
}

void PreferencesController::saveTheShortCut()
{
    QKeySequenceEdit *recorder = general_->shortcutRecorder;
    QKeySequence sequence = recorder->keySequence();
    // A hot key is one key combination: the recorder keeps the first one typed.
    if (sequence.count() > 1) {
        sequence = QKeySequence(sequence[0]);
        const QSignalBlocker quiet(recorder);
        recorder->setKeySequence(sequence);
    }
    // An empty sequence saves an empty map.
    const QVariantMap value = sequence.isEmpty()
                                  ? QVariantMap()
                                  : GeneralPreferences::recorderValueForCombination(sequence[0]);
    // The cached fields and shortcutChanged follow only when saveShortcut reports a save.
    if (GeneralPreferences::saveShortcut(defaults_, value)) {
        characters_ = value.value(QStringLiteral("characters")).toString();
        ignoringModifiers_ = value.value(QStringLiteral("charactersIgnoringModifiers")).toString();
        keycode_ = value.value(QStringLiteral("keyCode")).toLongLong();
        modflags_ = value.value(QStringLiteral("modifierFlags")).toLongLong();
        Q_EMIT shortcutChanged();
    }
}

void PreferencesController::previewInCustomAppSelection()
{
    // With no chooser set, the path is empty and GeneralPreferences still receives it. Only a
    // non-empty name replaces the field's text.
    const QString path = appChooser_ ? appChooser_(window_) : QString();
    const QString name = GeneralPreferences::chooseExternalApplication(defaults_, path);
    if (!name.isEmpty())
        general_->previewInCustomAppNameTextfield->setText(name);
}

void PreferencesController::showDragFormatHelp()
{
    PreferenceFormBinder::announce(PreferenceBindings::Pane::General, "showDragFormatHelp");
}

void PreferencesController::removeAllBatchReplaceRules()
{
    // The table is redrawn straight after, so it never shows rules that were removed.
    batchReplace_.removeAll();
    loadBatchReplaceTable();
}

void PreferencesController::batchReplace_Remove_Single()
{
    // The table reloads only when removeSingle reports a removal. currentRow gives -1 when no row
    // is current.
    if (batchReplace_.removeSingle(batchForm_->tableview_Dictionary->currentRow()))
        loadBatchReplaceTable();
}

// Reloads the rules from defaults into batchReplace_ and redraws the table. setUp runs it, and so
// does each rule the batch-replace panel adds.
void PreferencesController::load_BatchReplaceDicFromDefaults()
{
    batchReplace_.load_BatchReplaceDicFromDefaults();
    loadBatchReplaceTable();
}

void PreferencesController::loadBatchReplaceTable()
{
    // Returns early when called from setUp before the form exists.
    if (!batchForm_)
        return;
    QTableWidget *table = batchForm_->tableview_Dictionary;
    // The row count follows the rule count first. Every row is then rebuilt with new items taken
    // from that rule's search and replace texts, in the columns set up in setUpBatchReplacePane.
    table->setRowCount(batchReplace_.count());
    const QString columns[] = {QStringLiteral("search"), QStringLiteral("replace")};
    for (int row = 0; row < batchReplace_.count(); ++row) {
        for (int column = 0; column < 2; ++column)
            table->setItem(row, column,
                           new QTableWidgetItem(batchReplace_.text(row, columns[column])));
    }
}
