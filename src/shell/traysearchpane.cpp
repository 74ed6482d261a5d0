/*
 * A notebook pop-up, a search field, a list of note names and a read-only text view, kept in step
 * with the notebooks stored in the user defaults. notebookMenuInit fills notebooks_ and the pop-up
 * with the same indices, and selectedNotebook maps the pop-up's index back to a record, so the
 * menu must be built before any listing. Every listing goes through list(), which reads the folder
 * and extension on the GUI thread and hands the file work to listings_. Choosing a row starts a
 * read through reads_. Typing is debounced through DelayedPerform under searchKey.
 */
#include "shell/traysearchpane.h"

#include "documents/noteextension.h"
#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebooklistchanges.h"
#include "platform/delayedperform.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shell/traynotesearch.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
// Looks the key up in the "StatusBar" strings table.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("StatusBar"), QString::fromLatin1(key));
}

// The single key under which the pending search is scheduled, so the cancel in performSearch finds
// the search an earlier keystroke scheduled.
const QString searchKey = QStringLiteral("performStatusBarSearch");
} // namespace

TraySearchPane::TraySearchPane(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent), defaults_(defaults)
{
    setObjectName(QStringLiteral("contentSearchAndDisplay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    notebookSelection_ = new QComboBox(this);
    notebookSelection_->setObjectName(QStringLiteral("notebookSelection"));
    notebookSelection_->setIconSize(QSize(iconSide, iconSide));
    layout->addWidget(notebookSelection_);
    searchForField_ = new QLineEdit(this);
    searchForField_->setObjectName(QStringLiteral("searchForField"));
    searchForField_->setPlaceholderText(text("SEARCH_PLACEHOLDER"));
    searchForField_->setClearButtonEnabled(true);
    layout->addWidget(searchForField_);
    auto *split = new QSplitter(Qt::Vertical, this);
    noteItems_ = new QListWidget(split);
    noteItems_->setObjectName(QStringLiteral("noteItems"));
    noteContent_ = new QPlainTextEdit(split);
    noteContent_->setObjectName(QStringLiteral("noteContent"));
    noteContent_->setReadOnly(true);
    // When the splitter grows, the text view takes two parts of the extra space for each part the
    // list takes.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    // activated is emitted only for the user's choice, so the setCurrentIndex in notebookMenuInit
    // does not also run selectNotebook.
    connect(notebookSelection_, &QComboBox::activated, this, [this] { selectNotebook(); });
    // textEdited fires only for typing, so text set from code starts no search.
    connect(searchForField_, &QLineEdit::textEdited, this, [this] { performSearch(); });
    // The clear button edits nothing: it only changes the text.
    connect(searchForField_, &QLineEdit::textChanged, this, [this](const QString &value) {
        if (value.isEmpty())
            performSearch();
    });
    // list() blocks this signal while it refills the list, so only a row the user picks starts a
    // read.
    connect(noteItems_, &QListWidget::currentRowChanged, this, [this] { showSelectedNote(); });

    // Any change to the stored notebooks rebuilds the menu and lists the first notebook
    // unfiltered, whatever the field still holds.
    connect(&NotebookListChanges::shared(), &NotebookListChanges::updated, this,
            [this] { reloadEverything(); });
    notebookMenuInit();
    if (!notebooks_.isEmpty())
        loadFiles();
}

TraySearchPane::~TraySearchPane() = default;

void TraySearchPane::reloadEverything()
{
    notebookMenuInit();
    loadFiles();
}

void TraySearchPane::notebookMenuInit()
{
    // notebooks_ and the pop-up's items share indices, which selectedNotebook depends on.
    notebooks_ = NotebookRecord::listFromVariant(
        defaults_.arrayForKey(QString::fromLatin1(NotebookRecord::DiarySaveDestinations)));
    notebookSelection_->clear();
    for (const NotebookRecord &record : notebooks_) {
        const QPixmap icon =
            NotebookIcon::forFolder(record.documentPath, QSize(iconSide, iconSide), record.name);
        notebookSelection_->addItem(QIcon(icon), record.name);
    }
    // Each rebuild starts again from the first notebook, even if another was chosen before.
    if (!notebooks_.isEmpty())
        notebookSelection_->setCurrentIndex(0);
}

NotebookRecord TraySearchPane::selectedNotebook() const
{
    const int index = notebookSelection_->currentIndex();
    // An index of -1 (empty pop-up) or beyond the list gives a default record, whose empty
    // documentPath showSelectedNote refuses.
    return index >= 0 && index < notebooks_.size() ? notebooks_.at(index) : NotebookRecord();
}

void TraySearchPane::loadFiles()
{
    // An empty filter with filtered false lists every note of the selected notebook.
    list(QString(), false);
}

void TraySearchPane::performSearch()
{
    // Cancelling first restarts the 300 ms wait on each keystroke: keys at 0, 100 and 200 ms give
    // one search at about 500 ms.
    DelayedPerform::cancel(this, searchKey);
    // Blanks alone count as empty, so "  " lists everything at once without waiting.
    if (searchForField_->text().trimmed().isEmpty()) {
        loadFiles();
        return;
    }
    DelayedPerform::perform(this, searchKey, searchDelayMs, [this] { performStatusBarSearch(); });
}

void TraySearchPane::performStatusBarSearch()
{
    // Takes the field's text as it is when the delay ends, untrimmed.
    list(searchForField_->text(), true);
}

void TraySearchPane::list(const QString &filterText, bool filtered)
{
    // Counts every start, including listings a newer one later replaces.
    ++listingsStarted_;
    // The folder and extension are read here and captured by value, so the background work touches
    // neither the widgets nor defaults_.
    const QString folder = selectedNotebook().documentPath;
    const QString extension =
        defaults_.stringForKey(QString::fromLatin1(DefaultFileExtensionForEntries));
    listings_.run(
        [folder, extension, filterText, filtered](const BackgroundWork::CancelFlag &) {
            QStringList names = TrayNoteSearch::listNotes(folder, extension);
            if (filtered)
                names = TrayNoteSearch::filter(names, filterText);
            return names;
        },
        [this](const QStringList &names) {
            // items_ keeps the raw names, extension included, with the same indices as the list
            // rows; showSelectedNote maps a row back through it.
            items_ = names;
            // Without the blocker, clear() and addItem would emit currentRowChanged and start
            // reads for rows of the list being replaced.
            const QSignalBlocker quiet(noteItems_);
            noteItems_->clear();
            for (const QString &name : names)
                noteItems_->addItem(TrayNoteSearch::displayName(name));
            Q_EMIT updated();
        });
}

void TraySearchPane::selectNotebook()
{
    // Lists the new notebook unfiltered, even when the field still holds a search.
    loadFiles();
    noteItems_->clearSelection();
    // Dropping a pending read keeps a note from the previous notebook from arriving after the view
    // is cleared.
    reads_.cancel();
    noteContent_->clear();
}

void TraySearchPane::showSelectedNote()
{
    const int row = noteItems_->currentRow();
    // The row is -1 when nothing is selected.
    if (row < 0 || row >= items_.size())
        return;
    const QString folder = selectedNotebook().documentPath;
    if (folder.isEmpty())
        return;
    // The note's file is the listed name inside the selected notebook's folder.
    const QString path = QDir(folder).filePath(items_.at(row));
    reads_.run(
        [path](const BackgroundWork::CancelFlag &) { return TrayNoteSearch::noteText(path); },
        [this](const QString &note) {
            noteContent_->setPlainText(note);
            Q_EMIT updated();
        });
}
