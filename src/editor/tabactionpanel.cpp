/*
 * A window for editing tab-action snippets: the names on the left, through a TabActionListModel
 * over a TabActionStore, and the current snippet's text on the right, with controls for using a
 * file of the user's. Typing puts the text into the store at once; the store is written to its
 * file when the current row changes, the window loses activation or closes, before a snippet is
 * added, when the program quits and on destruction. showingText_ keeps the edit view's own loading
 * from writing back, changingList_ stops saves while an add or remove is under way and alerting_
 * stops saves while a warning is up. One shared panel is kept and made on first request.
 */
#include "editor/tabactionpanel.h"

#include "editor/tabactionlistmodel.h"
#include "editor/tabactions.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/closekeys.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/alerthelper.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString panelText(const char *key)
{
    return StringsTable::text(QStringLiteral("TabActionPanel"), QString::fromLatin1(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

QPointer<TabActionPanel> &sharedSlot()
{
    // The QPointer reads null once the panel has been deleted, so the next sharedPanel call makes
    // a new one.
    static QPointer<TabActionPanel> panel;
    return panel;
}
} // namespace

TabActionPanel::TabActionPanel(QWidget *parent) : TabActionPanel(UserDefaults::standard(), parent)
{
}

TabActionPanel::TabActionPanel(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window), defaults_(defaults)
{
    setObjectName(QStringLiteral("tabActionPanel"));
    // Store and model are children of the panel and go with it.
    store_ = new TabActionStore(defaults_, this);
    model_ = new TabActionListModel(*store_, this);
    // File paths come through chooser_; when it is null, setNewTabActionFile and
    // chooseTabActionFile do nothing.
    chooser_ = &TabActionPanel::chooseFileWithDialog;
    buildInterface();

    // After the model has been reset: the same snippet stays selected when it is
    // still there.
    connect(store_, &TabActionStore::listReset, this, [this] {
        selectName(currentName_);
        updateFileControls();
    });
    connect(model_, &TabActionListModel::renamed, this,
            [this](const QString &oldName, const QString &newName) {
                // Keeps currentName_ on the renamed snippet, so that further typing goes to the
                // new name.
                if (currentName_ == oldName)
                    currentName_ = newName;
                stylesTable_->scrollTo(stylesTable_->currentIndex());
            });
    connect(model_, &TabActionListModel::renameRefused, this, &TabActionPanel::renameRefused);

    // Called after the connections, so that a listReset it causes already selects a row and
    // updates the file controls.
    store_->setPathToTabActions();
    if (store_->fileState() != TabActionStore::FileState::Ready)
        reportUnusableFile();
}

TabActionPanel::~TabActionPanel()
{
    // Whatever was typed last goes with the window; there is no one left to ask.
    if (store_->hasUnsavedChanges() && !store_->saveStyleCollection())
        Log::message(
            QStringLiteral("The tab actions could not be saved: %1").arg(store_->lastError()));
}

TabActionPanel *TabActionPanel::sharedPanel()
{
    QPointer<TabActionPanel> &panel = sharedSlot();
    if (!panel) {
        // Made without a parent, as a window of its own.
        panel = new TabActionPanel;
        // The last text is written when the program quits, however it quits.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            TabActionPanel *made = panel;
            // The panel is the connection's context, so the handler is dropped when the panel is
            // deleted first.
            connect(application, &QCoreApplication::aboutToQuit, made, [made] {
                made->saveNewStyle();
                made->hide();
                // The destructor then writes again only when something is still unsaved.
                made->deleteLater();
            });
        }
    }
    return panel;
}

void TabActionPanel::showSharedPanel()
{
    sharedPanel()->showPanel();
}

void TabActionPanel::buildInterface()
{
    setWindowTitle(panelText("WINDOW_TITLE"));
    // Position and size are kept under "TabActions", with 680 by 440 for a first showing.
    WindowGeometry::manage(this, QStringLiteral("TabActions"), QSize(680, 440), parentWidget(),
                           defaults_);
    CloseKeys::install(this, CloseKeys::Kind::Panel);
    auto *layout = new QVBoxLayout(this);

    auto *fileRow = new QHBoxLayout;
    useExternalFile_ = new QCheckBox(panelText("CHECKBOX_USE_OWN_FILE"), this);
    useExternalFile_->setObjectName(QStringLiteral("checkbox_UseExternalFile"));
    newFileButton_ = new QPushButton(panelText("BUTTON_NEW_FILE"), this);
    newFileButton_->setObjectName(QStringLiteral("button_NewFile"));
    chooseFileButton_ = new QPushButton(panelText("BUTTON_CHOOSE_FILE"), this);
    chooseFileButton_->setObjectName(QStringLiteral("button_ChooseFile"));
    fileRow->addWidget(useExternalFile_);
    fileRow->addStretch(1);
    fileRow->addWidget(newFileButton_);
    fileRow->addWidget(chooseFileButton_);
    layout->addLayout(fileRow);
    fileLabel_ = new QLabel(this);
    fileLabel_->setObjectName(QStringLiteral("label_File"));
    fileLabel_->setWordWrap(true);
    fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(fileLabel_);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *listSide = new QWidget(splitter);
    auto *listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    stylesTable_ = new QListView(listSide);
    stylesTable_->setObjectName(QString::fromLatin1(TabActionListModel::columnIdentifier));
    stylesTable_->setModel(model_);
    stylesTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    stylesTable_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    // Rows are dragged out (as text, or as rows); nothing is dropped in.
    stylesTable_->setDragEnabled(true);
    // DragOnly matches the model, which accepts no drops.
    stylesTable_->setDragDropMode(QAbstractItemView::DragOnly);
    stylesTable_->setDefaultDropAction(Qt::CopyAction);
    listLayout->addWidget(stylesTable_);
    auto *buttonRow = new QHBoxLayout;
    addButton_ = new QToolButton(listSide);
    addButton_->setObjectName(QStringLiteral("button_Add"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setToolTip(panelText("TOOLTIP_ADD"));
    removeButton_ = new QToolButton(listSide);
    removeButton_->setObjectName(QStringLiteral("button_Remove"));
    removeButton_->setText(QStringLiteral("−"));
    removeButton_->setToolTip(panelText("TOOLTIP_REMOVE"));
    buttonRow->addWidget(addButton_);
    buttonRow->addWidget(removeButton_);
    buttonRow->addStretch(1);
    listLayout->addLayout(buttonRow);

    styleEditTextView_ = new QPlainTextEdit(splitter);
    styleEditTextView_->setObjectName(QStringLiteral("styleEditTextView"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    styleEditTextView_->setFont(font);
    // A snippet may hold tabs; Tab types one here.
    styleEditTextView_->setTabChangesFocus(false);
    splitter->addWidget(listSide);
    splitter->addWidget(styleEditTextView_);
    // On resize the list keeps its width and the text view takes the rest.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 460});
    layout->addWidget(splitter, 1);

    auto *hint = new QLabel(panelText("HINT"), this);
    hint->setObjectName(QStringLiteral("label_Hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    connect(useExternalFile_, &QCheckBox::clicked, this,
            &TabActionPanel::toggleCheckboxInternExternActions);
    connect(newFileButton_, &QPushButton::clicked, this, &TabActionPanel::setNewTabActionFile);
    connect(chooseFileButton_, &QPushButton::clicked, this, &TabActionPanel::chooseTabActionFile);
    connect(addButton_, &QToolButton::clicked, this, &TabActionPanel::addNewStyle);
    connect(removeButton_, &QToolButton::clicked, this, &TabActionPanel::removeStyle);
    connect(stylesTable_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The text shown so far is in the list already; now it goes to the file.
                saveNewStyle();
                currentName_ = model_->nameAt(current.row());
                updateSelectedMarkupStyleItem();
            });
    connect(styleEditTextView_, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by updateSelectedMarkupStyleItem is skipped; with no current snippet nothing is
        // stored.
        if (!showingText_ && !currentName_.isEmpty())
            store_->setText(currentName_, editViewText());
    });
}

void TabActionPanel::showPanel()
{
    show();
    raise();
    activateWindow();
}

QString TabActionPanel::editViewText() const
{
    // Block by block, so that no-break spaces and line separators stay what they are.
    QString text;
    const QTextDocument *document = styleEditTextView_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Blocks are joined with one newline between them and none after the last: blocks "a" and
        // "b" give "a\nb", and a text ending in a newline ends in an empty block and so keeps that
        // newline.
        if (block != document->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

void TabActionPanel::loadTabActions()
{
    store_->loadTabActions();
}

void TabActionPanel::selectName(const QString &name)
{
    QItemSelectionModel *selection = stylesTable_->selectionModel();
    qsizetype row = store_->rowOfName(name);
    // A name that is gone falls back to the first row; row stays -1 only when the list is empty.
    if (row < 0 && store_->count() > 0)
        row = 0;
    if (row < 0) {
        // Nothing left to show: the edit view empties without a save.
        const QSignalBlocker blocker(selection);
        selection->clearCurrentIndex();
        selection->clearSelection();
        currentName_.clear();
        updateSelectedMarkupStyleItem();
        return;
    }
    const QModelIndex index = model_->index(int(row), 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // After a reset the index may already be current without a signal.
    if (currentName_ != store_->names().at(row) || !styleEditTextView_->isEnabled()) {
        currentName_ = store_->names().at(row);
        updateSelectedMarkupStyleItem();
    }
    stylesTable_->scrollTo(index);
}

void TabActionPanel::updateSelectedMarkupStyleItem()
{
    // Raised so that the textChanged which setPlainText causes does not write the text back into
    // the store.
    showingText_ = true;
    const std::optional<QString> text =
        currentName_.isEmpty() ? std::nullopt : store_->text(currentName_);
    styleEditTextView_->setPlainText(text.value_or(QString()));
    showingText_ = false;
    styleEditTextView_->setEnabled(text.has_value());
    removeButton_->setEnabled(text.has_value());
}

void TabActionPanel::updateFileControls()
{
    const bool external = store_->usesExternalFile();
    useExternalFile_->setChecked(external);
    // When the store cannot be edited, the list and the add button are disabled.
    addButton_->setEnabled(store_->canEdit());
    stylesTable_->setEnabled(store_->canEdit());
    const QString path = QDir::toNativeSeparators(store_->filePath());
    switch (store_->fileState()) {
    case TabActionStore::FileState::Ready:
        fileLabel_->setText(panelText("FILE_IN_USE").arg(path));
        break;
    case TabActionStore::FileState::Refused:
        fileLabel_->setText(panelText("FILE_REFUSED").arg(path));
        break;
    case TabActionStore::FileState::Unreachable:
        fileLabel_->setText(panelText("FILE_UNREACHABLE"));
        break;
    }
}

void TabActionPanel::saveNewStyle()
{
    // An alert on screen takes the focus; saving again then would only repeat it.
    if (alerting_ || changingList_)
        return;
    // An automatic save: a failure whose reason was already reported is not reported again.
    if (!store_->saveStyleCollection())
        reportWriteFailure(true);
}

void TabActionPanel::addNewStyle()
{
    saveNewStyle();
    // Selecting the new row fires currentChanged, whose save returns early while changingList_ is
    // set.
    changingList_ = true;
    const QString name = store_->addNewTabAction();
    if (!name.isNull())
        selectName(name);
    changingList_ = false;
    if (!name.isNull())
        editName(name);
}

void TabActionPanel::editName(const QString &name)
{
    const qsizetype row = store_->rowOfName(name);
    if (row < 0)
        return;
    const QModelIndex index = model_->index(int(row), 0);
    stylesTable_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    stylesTable_->scrollTo(index);
    stylesTable_->edit(index);
}

void TabActionPanel::removeStyle()
{
    const QString name = currentName_;
    if (name.isEmpty())
        return;
    // The row is taken before removal, so a neighbour can be selected after it.
    const qsizetype row = store_->rowOfName(name);
    // The removed snippet is not to be selected again when the list is reset.
    currentName_.clear();
    changingList_ = true;
    const bool written = store_->removeTabAction(name);
    if (store_->count() > 0)
        selectName(store_->names().at(std::min(row, store_->count() - 1)));
    changingList_ = false;
    // Reported only after changingList_ is down.
    if (!written)
        reportWriteFailure(false);
}

void TabActionPanel::renameRefused(const QString &name, const QString &,
                                   TabActionStore::RenameResult result)
{
    switch (result) {
    case TabActionStore::RenameResult::ContainsWhiteSpace:
        warn(localized("TAB_ACTION_WHITHE_TITLE"), localized("TAB_ACTION_WHITE_MESSAGE"));
        // The refused rename left the old name in place, so its editor is opened again for another
        // try.
        editName(name);
        break;
    case TabActionStore::RenameResult::Duplicate:
        warn(localized("TAB_ACTION_DUPLICATE_TITLE"), localized("TAB_ACTION_DUPLICATE_MESSAGE"));
        editName(name);
        break;
    case TabActionStore::RenameResult::NotWritten:
        reportWriteFailure(false);
        break;
    default:
        break;
    }
}

void TabActionPanel::toggleCheckboxInternExternActions()
{
    const bool wanted = useExternalFile_->isChecked();
    if (!store_->setUseExternalFile(wanted)) {
        // Still on the file it used: its list could not be saved, so the switch did not happen.
        if (store_->fileState() == TabActionStore::FileState::Ready) {
            // The list could not be saved, so nothing was switched.
            reportWriteFailure(false);
        } else if (wanted && store_->fileState() == TabActionStore::FileState::Unreachable) {
            // No file of the user's yet (or it is gone): ask for one, else stay as before.
            chooseTabActionFile();
            // When no usable file was chosen, the store goes back to not using an external file.
            if (store_->fileState() != TabActionStore::FileState::Ready)
                store_->setUseExternalFile(false);
        } else {
            reportUnusableFile();
        }
    }
    updateFileControls();
}

void TabActionPanel::setNewTabActionFile()
{
    QString path = chooser_ ? chooser_(FileDialog::NewFile, this, dialogStartFolder()) : QString();
    if (path.isEmpty())
        return;
    const QString suffix = QLatin1Char('.') + QLatin1String(TabActionStore::fileExtension);
    // The extension is added when missing, in any case of letters: "snips" gets the store's file
    // extension appended.
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    if (!store_->createTabActionFile(path))
        reportWriteFailure(false);
    updateFileControls();
}

void TabActionPanel::chooseTabActionFile()
{
    const QString path =
        chooser_ ? chooser_(FileDialog::ExistingFile, this, dialogStartFolder()) : QString();
    if (path.isEmpty())
        return;
    if (!store_->chooseTabActionFile(path)) {
        // Unsaved changes mean the switch stopped at a failed save; otherwise the chosen file
        // itself was refused.
        if (store_->hasUnsavedChanges())
            reportWriteFailure(false);
        else
            warn(localized("TAB_ACTION_FILE_REFUSED_TITLE"),
                 localized("TAB_ACTION_FILE_REFUSED_MESSAGE")
                     .arg(QDir::toNativeSeparators(path), store_->lastError()));
    }
    updateFileControls();
}

QString TabActionPanel::dialogStartFolder() const
{
    // The dialog starts in the folder of the last external file when that folder still exists,
    // else in the home folder.
    const QString last =
        defaults_.stringForKey(QString::fromLatin1(TabActions::externalFilePathKey));
    if (!last.isEmpty()) {
        const QFileInfo file(last);
        if (file.absoluteDir().exists())
            return file.absolutePath();
    }
    return QDir::homePath();
}

QString TabActionPanel::chooseFileWithDialog(FileDialog kind, QWidget *parent,
                                             const QString &startFolder)
{
    const QString filter = panelText("DIALOG_FILTER");
    if (kind == FileDialog::NewFile) {
        QFileDialog dialog(parent, panelText("DIALOG_NEW_FILE"), startFolder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QLatin1String(TabActionStore::fileExtension));
        dialog.setWindowModality(Qt::WindowModal);
        // A cancelled dialog gives an empty path, on which the callers return.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    }
    return QFileDialog::getOpenFileName(parent, panelText("DIALOG_CHOOSE_FILE"), startFolder,
                                        filter);
}

void TabActionPanel::reportWriteFailure(bool automatic)
{
    const QString reason = store_->lastError();
    // Only automatic saves are quieted: while saves on each loss of activation keep failing for
    // the same reason, one warning is shown; a failure the user's own action caused is always
    // reported.
    if (automatic && reason == lastReportedFailure_)
        return;
    lastReportedFailure_ = reason;
    warn(localized("TAB_ACTION_WRITE_FAILED_TITLE"),
         localized("TAB_ACTION_WRITE_FAILED_MESSAGE").arg(reason));
}

void TabActionPanel::reportUnusableFile()
{
    if (store_->fileState() == TabActionStore::FileState::Refused)
        warn(localized("TAB_ACTION_FILE_REFUSED_TITLE"),
             localized("TAB_ACTION_FILE_REFUSED_MESSAGE")
                 .arg(QDir::toNativeSeparators(store_->filePath()), store_->lastError()));
    updateFileControls();
}

void TabActionPanel::warn(const QString &title, const QString &message)
{
    // While the modal warning is up, the saves that losing activation causes return early.
    alerting_ = true;
    AlertHelper::warningWithTitle(title, message);
    alerting_ = false;
}

void TabActionPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            // Edited elsewhere meanwhile (and nothing of ours waiting): show that.
            if (store_->reloadIfChangedOnDisk() &&
                store_->fileState() == TabActionStore::FileState::Refused)
                reportUnusableFile();
        } else {
            // Losing activation writes the text typed so far.
            saveNewStyle();
        }
    }
    QWidget::changeEvent(event);
}

void TabActionPanel::closeEvent(QCloseEvent *event)
{
    // Closing writes whatever was typed last before the window goes.
    saveNewStyle();
    QWidget::closeEvent(event);
}
