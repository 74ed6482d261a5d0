/*
 * Builds the notebook preferences form from the Designer form and wires its table, buttons, icon
 * well and a separate icon browser window to NotebookListEditor, NotebookIcon and the user
 * defaults. loadDiaries fills the table from editor_->records(); user edits go to the editor,
 * after which the table is reloaded or patched in place. filling_ is raised around the pane's own
 * changes to the table so the selection and cellChanged handlers don't take them for user edits.
 * Changes that other panes announce through NotebookListChanges reload the table, deferred through
 * reloadPending_ while a title is being edited.
 */
#include "library/notebooks/notebookspane.h"

#include "library/notebooks/firstrunsetup.h"
#include "library/notebooks/iconwell.h"
#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebooklisteditor.h"
#include "library/notebooks/notebookstore.h"
#include "platform/bundle.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/imagefile.h"
#include "platform/window/windowgeometry.h"
#include "shared/helprequest.h"
#include "shared/window/alerthelper.h"
#include "ui_notebookspane.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Text from the pane's own strings table; localized reads the shared Localizable table.
QString paneText(const char *key)
{
    return StringsTable::text(QStringLiteral("Folders-Preferences-Shared"), QLatin1String(key));
}
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}
// Column indexes of the notebook table, as laid out in the form.
enum Column { TitleColumn = 0, PathColumn = 1 };
} // namespace

NotebooksPane::NotebooksPane(QObject *parent) : NotebooksPane(UserDefaults::standard(), parent) {}

// The file dialogs are the default choosers; setFolderChooser and setImageChooserForTesting
// replace them.
NotebooksPane::NotebooksPane(UserDefaults &defaults, QObject *parent)
    : QObject(parent), ui(std::make_unique<Ui::NotebooksPane>()), defaults_(defaults),
      folderChooser_(&NotebooksPane::chooseFolderWithDialog),
      imageChooser_(&NotebooksPane::chooseImageWithDialog)
{
    // The pane is both the editor's parent and its poster, so the announcements it makes come back
    // with by == this and are ignored below.
    editor_ = new NotebookListEditor(defaults, this, this);
    // Owned here until a window embeds it; the destructor takes it along.
    preferenceView_ = new QWidget;
    ui->setupUi(preferenceView_);
    setUp();
}

NotebooksPane::~NotebooksPane()
{
    // preferenceView_ is a QPointer: if a window that embedded the view already deleted it, data()
    // is null and this delete does nothing.
    delete preferenceView_.data();
}

QTableWidget *NotebooksPane::notebookTable() const
{
    return ui->notebookTable;
}

IconWell *NotebooksPane::notebookIconWell() const
{
    return ui->notebookIconWell;
}

void NotebooksPane::setUp()
{
    ui->listLabel->setText(paneText("NOTEBOOKS_LABEL"));
    ui->iconLabel->setText(paneText("ICON_LABEL"));
    ui->iconHint->setText(paneText("ICON_HINT"));
    ui->chooseFolderButton->setText(paneText("CHOOSE_FOLDER"));
    ui->chooseIconButton->setText(paneText("CHOOSE_IMAGE"));
    ui->resetIconButton->setText(paneText("RESET_ICON"));
    ui->showIconBrowserButton->setText(paneText("ICON_BROWSER"));
    ui->addButton->setToolTip(paneText("ADD_TOOLTIP"));
    ui->removeButton->setToolTip(paneText("REMOVE_TOOLTIP"));
    ui->bookHelpButton->setToolTip(paneText("HELP_TOOLTIP"));
    ui->iconHelpButton->setToolTip(paneText("HELP_TOOLTIP"));
    QTableWidget *table = ui->notebookTable;
    // The columns keep their identifiers; the headers show the localized names.
    table->horizontalHeaderItem(TitleColumn)->setData(Qt::UserRole, QStringLiteral("title"));
    table->horizontalHeaderItem(PathColumn)->setData(Qt::UserRole, QStringLiteral("path"));
    table->horizontalHeaderItem(TitleColumn)->setText(paneText("COLUMN_TITLE"));
    table->horizontalHeaderItem(PathColumn)->setText(paneText("COLUMN_PATH"));
    table->horizontalHeader()->resizeSection(TitleColumn, 170);
    // Drops on the table are taken over in eventFilter, which does the move through the editor.
    table->viewport()->installEventFilter(this);

    // Another notebook pane (the preferences' or the main window's "+") changed the
    // list: show it as it is now, so that no one edits a notebook already changed.
    const auto followOthers = [this](QObject *by) {
        if (by != this)
            followOtherChange();
    };
    connect(&NotebookListChanges::shared(), &NotebookListChanges::updated, this, followOthers);
    connect(&NotebookListChanges::shared(), &NotebookListChanges::orderUpdated, this, followOthers);
    // A rename being typed is not thrown away: the list follows once it is done.
    connect(table->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (reloadPending_)
            QTimer::singleShot(0, this, [this] { followOtherChange(); });
    });
    connect(ui->notebookIconWell, &IconWell::iconDropped, this, [this] { dragDropIconAdded(); });
    // Selections made by the pane itself run with filling_ set and are skipped here.
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_ && selectedRow() >= 0)
            setNotebookSelectedWithIndex(selectedRow());
    });
    // setItem in loadDiaries also emits cellChanged; filling_ keeps those from being taken as
    // renames.
    connect(table, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!filling_)
            renameFromTable(row, column);
    });
    connect(ui->addButton, &QPushButton::clicked, this, &NotebooksPane::notebookCreateNew);
    connect(ui->removeButton, &QPushButton::clicked, this, &NotebooksPane::notebookDeleteSelected);
    connect(ui->chooseFolderButton, &QPushButton::clicked, this,
            &NotebooksPane::notebookChangeLocation);
    connect(ui->chooseIconButton, &QPushButton::clicked, this, &NotebooksPane::notebookChangeIcon);
    connect(ui->resetIconButton, &QPushButton::clicked, this, &NotebooksPane::resetNotebookIcon);
    connect(ui->showIconBrowserButton, &QPushButton::clicked, this,
            &NotebooksPane::showIconBrowser);
    connect(ui->bookHelpButton, &QToolButton::clicked, this, &NotebooksPane::showBookHelp);
    connect(ui->iconHelpButton, &QToolButton::clicked, this, &NotebooksPane::showIconHelp);
    // The box is made in code and added under the list; clicked fires only on user action, so the
    // setChecked below writes nothing back.
    sortAutomatically_ = new QCheckBox(paneText("SORT_AUTOMATICALLY"), preferenceView_);
    sortAutomatically_->setChecked(
        defaults_.boolForKey(QLatin1String(NotebookStore::SortBooksAutomatically)));
    ui->listLayout->addWidget(sortAutomatically_);
    connect(sortAutomatically_, &QCheckBox::clicked, this, [this](bool on) {
        defaults_.setBool(on, QLatin1String(NotebookStore::SortBooksAutomatically));
    });
    // The table is filled before the icon browser exists; nothing in loadDiaries uses the browser.
    loadDiaries();

    // The icon browser: made with the pane, shown on demand.
    loaded_ = false;
    filePath_ = Bundle::resourcesPath() + QStringLiteral("/icons");
    // A top-level window whose parent is the pane's view, so it is deleted with the view.
    iconBrowserWindow_ = new QWidget(preferenceView_, Qt::Window);
    iconBrowserWindow_->setWindowTitle(paneText("ICON_BROWSER_TITLE"));
    WindowGeometry::manage(iconBrowserWindow_, QStringLiteral("NotebookIcons"), QSize(560, 420),
                           preferenceView_, defaults_);
    // Filtered for WindowActivate, which sets loaded_ through windowDidBecomeMain.
    iconBrowserWindow_->installEventFilter(this);
    auto *layout = new QVBoxLayout(iconBrowserWindow_);
    iconBrowserGrid_ = new QListWidget(iconBrowserWindow_);
    iconBrowserGrid_->setViewMode(QListView::IconMode);
    iconBrowserGrid_->setIconSize(QSize(120, 120));
    iconBrowserGrid_->setGridSize(QSize(140, 140));
    iconBrowserGrid_->setResizeMode(QListView::Adjust);
    iconBrowserGrid_->setMovement(QListView::Static);
    iconBrowserGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(iconBrowserGrid_);
    loadPluginsForSelection();
    // Filling the grid may select an item; this clear and loaded_ keep such a selection from being
    // stored as the notebook's icon.
    iconBrowserGrid_->clearSelection();
    connect(iconBrowserGrid_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> picked = iconBrowserGrid_->selectedItems();
        if (!loaded_ || picked.isEmpty())
            return;
        // The item carries the file name in Qt::UserRole; the full path is rebuilt under
        // filePath_.
        loadIcon(filePath_ + QLatin1Char('/') + picked.first()->data(Qt::UserRole).toString());
    });
}

void NotebooksPane::loadPluginsForSelection()
{
    iconBrowserGrid_->clear();
    for (const QString &name : NotebookIcon::builtInIconNames(filePath_)) {
        const QImage image(filePath_ + QLatin1Char('/') + name);
        auto *item =
            new QListWidgetItem(QIcon(QPixmap::fromImage(image.scaled(120, 120, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation))),
                                QString(), iconBrowserGrid_);
        item->setData(Qt::UserRole, name);
        // The tooltip is the name without its extension, so "leaf.png" shows "leaf".
        item->setToolTip(QFileInfo(name).completeBaseName());
    }
}

void NotebooksPane::showIconBrowser()
{
    iconBrowserWindow_->show();
    iconBrowserWindow_->raise();
    iconBrowserWindow_->activateWindow();
}

void NotebooksPane::windowDidBecomeMain()
{
    loaded_ = true;
    iconBrowserGrid_->scrollToTop();
}

void NotebooksPane::loadIcon(const QString &path)
{
    // The well shows the file first; saveCurrentIcon then converts, stores and announces it.
    ui->notebookIconWell->setImage(QImage(path));
    saveCurrentIcon();
}

QString NotebooksPane::chooseFolderWithDialog(QWidget *parent, const QString &title,
                                              const QString &message)
{
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setToolTip(message);
    // A cancelled dialog answers an empty string, which every caller treats as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString NotebooksPane::chooseImageWithDialog(QWidget *parent, const QString &title,
                                             const QString &message)
{
    QStringList patterns;
    // One "*.ext" pattern per format Qt can read, so the filter reads "title (*.png *.jpg ...)".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    QFileDialog dialog(parent, title);
    // Several files may be picked; only the first is used.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(title, patterns.join(QLatin1Char(' '))));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setToolTip(message);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

int NotebooksPane::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = ui->notebookTable->selectedRanges();
    // The top row of the first range, or -1 when nothing is selected.
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void NotebooksPane::loadDiaries()
{
    QTableWidget *table = ui->notebookTable;
    const QList<NotebookRecord> records = editor_->records();
    // Kept so renameFromTable can tell which notebook a row showed after the stored list has
    // changed.
    shownNames_.clear();
    for (const NotebookRecord &record : records)
        shownNames_.append(record.name);
    filling_ = true;
    table->clearSelection();
    // Setting the row count and then every item replaces all rows with the stored list.
    table->setRowCount(int(records.size()));
    for (int row = 0; row < records.size(); ++row) {
        auto *title = new QTableWidgetItem(records.at(row).name);
        // Only titles are editable; the path cell changes only through the folder chooser.
        title->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                        Qt::ItemIsDragEnabled);
        auto *path = new QTableWidgetItem(records.at(row).documentPath);
        path->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        path->setToolTip(records.at(row).documentPath);
        table->setItem(row, TitleColumn, title);
        table->setItem(row, PathColumn, path);
    }
    filling_ = false;
    // Delete, folder choice and the icon act on the selected row: one always is.
    if (!records.isEmpty()) {
        // Row 0 is selected after each fill so delete, folder choice and icon always have a row.
        table->selectRow(0);
        setNotebookSelectedWithIndex(0);
    } else {
        // With no notebooks, the well is cleared instead of showing a stale icon.
        ui->notebookIconWell->setImage(QImage());
    }
}

void NotebooksPane::followOtherChange()
{
    QTableWidget *table = ui->notebookTable;
    // An open editor is the only widget the table puts at its current cell.
    if (table->indexWidget(table->currentIndex())) {
        reloadPending_ = true;
        return;
    }
    reloadPending_ = false;
    // The selected notebook is remembered by name, because loadDiaries selects row 0; if the name
    // is gone, row 0 stays selected, and with duplicate names the first match wins.
    const int selected = selectedRow();
    const QTableWidgetItem *item = selected >= 0 ? table->item(selected, TitleColumn) : nullptr;
    const QString name = item ? item->text() : QString();
    loadDiaries();
    const QList<NotebookRecord> records = editor_->records();
    for (int row = 0; row < records.size(); ++row) {
        if (records.at(row).name == name) {
            setNotebookSelectedWithIndex(row);
            break;
        }
    }
}

void NotebooksPane::setNotebookSelectedWithIndex(int row)
{
    const QList<NotebookRecord> records = editor_->records();
    // Rows outside the stored list are ignored.
    if (row < 0 || row >= records.size())
        return;
    // selectRow runs only when the row differs, with filling_ set so the itemSelectionChanged
    // handler does not call this again.
    if (selectedRow() != row) {
        filling_ = true;
        ui->notebookTable->selectRow(row);
        filling_ = false;
    }
    ui->notebookIconWell->setImage(NotebookIcon::load(records.at(row)));
}

void NotebooksPane::notebookCreateNew()
{
    // The editor appends the record and answers its row without announcing it; the row is then
    // selected and opened for editing, and the rename's outcome (often NeedsFolder) leads to the
    // folder chooser.
    const int row = editor_->notebookCreateNew(localized("PREFERENCES_NEW_UNNAMED_BOOK"));
    loadDiaries();
    setNotebookSelectedWithIndex(row);
    QTableWidget *table = ui->notebookTable;
    if (QTableWidgetItem *item = table->item(row, TitleColumn)) {
        table->scrollToItem(item);
        table->editItem(item);
    }
}

void NotebooksPane::renameFromTable(int row, int column)
{
    if (column != TitleColumn)
        return;
    QTableWidgetItem *item = ui->notebookTable->item(row, column);
    if (!item)
        return;
    const QString name = item->text();
    // Example: row 2 showed "Work" and another pane inserted a notebook at the top; "Work" is now
    // at 3, so the rename goes to row 3. If two records match, the last one is taken.
    if (reloadPending_) {
        // The list changed elsewhere while this name was typed: the rename goes to
        // the notebook that row showed, wherever it is now, and to none if it is gone.
        const QString before = shownNames_.value(row);
        row = -1;
        const QList<NotebookRecord> records = editor_->records();
        for (int i = 0; i < records.size(); ++i)
            if (records.at(i).name == before)
                row = i;
        if (row < 0)
            return;
    }
    const NotebookListEditor::RenameResult result = editor_->rename(row, name);
    switch (result) {
    case NotebookListEditor::RenameResult::Renamed:
        return;
    case NotebookListEditor::RenameResult::NeedsFolder:
        // After the edit has closed: the chooser is a dialog of its own.
        QTimer::singleShot(0, this, [this, row] {
            setNotebookSelectedWithIndex(row);
            notebookChangeLocation();
        });
        return;
    case NotebookListEditor::RenameResult::NameTaken:
        AlertHelper::warningWithTitle(localized("NAME_ALREADY_EXISTS_TITLE"),
                                      localized("NAME_ALREADY_EXISTS_MESSAGE"));
        break;
    case NotebookListEditor::RenameResult::Refused:
        break;
    }
    // Show the name that stayed.
    filling_ = true;
    item->setText(editor_->records().value(row).name);
    filling_ = false;
}

void NotebooksPane::notebookDeleteSelected()
{
    // Checked here to show the alert; the editor refuses as well with fewer than two.
    if (editor_->records().size() < 2) {
        AlertHelper::warningWithTitle(localized("LAST_DIARY_CANT_BE_DELETED_TITLE"),
                                      localized("LAST_DIARY_CANT_BE_DELETED_MESSAGE"));
        return;
    }
    // A false answer leaves the table untouched.
    if (!editor_->notebookDeleteSelected(selectedRow()))
        return;
    loadDiaries();
}

void NotebooksPane::notebookChangeLocation()
{
    const int row = selectedRow();
    // A chooser set to an empty function disables the folder choice.
    if (row < 0 || !folderChooser_)
        return;
    const QString folder = folderChooser_(
        preferenceView_, localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_TITLE"),
        localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_MESSAGE"));
    if (folder.isEmpty())
        return;
    // Only a warning: the folder is still stored.
    if (FirstRunSetup::isNotSuggestedFolder(folder)) {
        AlertHelper::warningWithTitle(localized("CRIT_FOLDER_NOT_SUGGESTED_TITLE"),
                                      localized("CRIT_FOLDER_NOT_SUGGESTED_MESSAGE"));
    }
    if (editor_->notebookChangeLocation(row, folder) != NotebookListEditor::FolderResult::Chosen) {
        AlertHelper::warningWithTitle(localized("FOLDER_NOT_RECORDED_TITLE"),
                                      localized("FOLDER_NOT_RECORDED_MESSAGE"));
        return;
    }
    // An icon already in the new folder is shown; otherwise the well keeps its current image.
    const NotebookRecord record = editor_->records().value(row);
    const QImage icon = NotebookIcon::load(record);
    if (!icon.isNull())
        ui->notebookIconWell->setImage(icon);
    // Only the path cell changes, so selection and scrolling stay where they were.
    filling_ = true;
    if (QTableWidgetItem *path = ui->notebookTable->item(row, PathColumn)) {
        path->setText(record.documentPath);
        path->setToolTip(record.documentPath);
    }
    filling_ = false;
}

void NotebooksPane::notebookChangeIcon()
{
    if (!imageChooser_)
        return;
    const QString file =
        imageChooser_(preferenceView_, localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_TITLE"),
                      localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_MESSAGE"));
    if (file.isEmpty())
        return;
    // The picked file goes through the same path as a drop or a browser pick.
    ui->notebookIconWell->setImage(ImageFile::read(file));
    saveCurrentIcon();
}

void NotebooksPane::saveCurrentIcon()
{
    QImage image = ui->notebookIconWell->image();
    if (!image.isNull()) {
        // The converted image is what is stored and also what the well shows.
        image = NotebookIcon::imageForStoring(image);
        ui->notebookIconWell->setImage(image);
        // A notebook without a folder has nowhere to keep it: nothing is written.
        NotebookIcon::save(image, editor_->records().value(selectedRow()));
    }
    // Announced even when the well is empty, so the sidebar reloads in each case.
    editor_->announceIconChange(false);
}

void NotebooksPane::resetNotebookIcon()
{
    ui->notebookIconWell->setImage(QImage());
    // The record for the selected row, or a default record when none is selected.
    NotebookIcon::reset(editor_->records().value(selectedRow()));
    editor_->announceIconChange(true);
}

void NotebooksPane::dragDropIconAdded()
{
    saveCurrentIcon();
}

void NotebooksPane::showBookHelp()
{
    HelpRequest::askForPage(QStringLiteral("BooksOrganize"));
}

void NotebooksPane::showIconHelp()
{
    HelpRequest::askForPage(QStringLiteral("BooksIcons"));
}

void NotebooksPane::dropRow(int from, int to)
{
    // Example from four rows: moving from 3 to drop row 1 lands at index 1; moving from 0 to drop
    // row 3 lands at 2, just above the old row 3.
    const int landed = editor_->moveRow(from, to);
    loadDiaries();
    if (landed >= 0 && from >= to)
        setNotebookSelectedWithIndex(selectedRow());
}

bool NotebooksPane::eventFilter(QObject *watched, QEvent *event)
{
    // Falls through: the browser window is not the table's viewport, so the base filter handles
    // the event.
    if (watched == iconBrowserWindow_ && event->type() == QEvent::WindowActivate)
        windowDidBecomeMain();
    QTableWidget *table = ui->notebookTable;
    if (watched != table->viewport() || event->type() != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    // Drops that did not come from this table are taken and ignored.
    if (drop->source() != table)
        return true;
    // The dragged row is taken to be the selected one.
    const int from = selectedRow();
    const QPoint at = drop->position().toPoint();
    // Below the middle of a row means after it. Example: rows 30 high, a drop at y 50 is in row 1,
    // whose middle is 45, so to becomes 2; below the last row it is the row count.
    int to = table->rowAt(at.y());
    if (to < 0)
        to = table->rowCount();
    else if (at.y() > table->visualItemRect(table->item(to, TitleColumn)).center().y())
        ++to;
    // Not a move for the view: it would take the dragged row out of the table itself.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // dropRow rebuilds the table, so it runs after the drop event has returned.
    QTimer::singleShot(0, this, [this, from, to] { dropRow(from, to); });
    return true;
}
