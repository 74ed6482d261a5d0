/*
 * Keeps an in-memory list of a notebook's quick notes for a list view and routes every edit
 * through QuickNotesFile. load reads the file and notes whether it may be written. Each edit
 * method hands change() a callback that edits the raw list as the file holds it at that moment,
 * and change() then passes whatever the file holds afterwards to show(). Each Row keeps its entry
 * exactly as stored and its index in the file, and find() uses both to locate that entry again in
 * a freshly read list.
 */
#include "library/quicknotes/quicknotesmodel.h"

#include "library/quicknotes/quicknotesfile.h"
#include "platform/stringstable.h"

#include <QMimeData>

QuickNotesModel::QuickNotesModel(QObject *parent) : QAbstractListModel(parent) {}

void QuickNotesModel::load(const QString &folder, const QString &language)
{
    folder_ = folder;
    language_ = language;
    const QuickNotesFile::Content content = QuickNotesFile::read(folder);
    status_ = content.status;
    // A notebook without a folder, or a file with any status other than Read or Missing, makes
    // every later change fail at once in change().
    writable_ = !folder.isEmpty() && (content.status == QuickNotesFile::Status::Read ||
                                      content.status == QuickNotesFile::Status::Missing);
    lastError_ = content.error;
    show(content.records);
}

void QuickNotesModel::reload()
{
    load(folder_, language_);
}

QuickNoteRecord QuickNotesModel::record(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row).record : QuickNoteRecord();
}

bool QuickNotesModel::append(const QuickNoteRecord &record)
{
    const QVariantList entry = record.toVariant();
    return change([&entry](QVariantList &records) {
        records.append(QVariant(entry));
        return true;
    });
}

bool QuickNotesModel::replaceText(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return false;
    const Row old = rows_.at(row);
    const QuickNoteRecord edited{old.record.title, text, {}};
    return change([&](QVariantList &records) {
        const qsizetype at = find(old, records);
        // The note was removed or altered since it was shown. Setting lastError_ here, during the
        // update, is what makes change() return false even though the list is refreshed from the
        // file.
        if (at < 0) {
            lastError_ = StringsTable::text(QStringLiteral("QuickNotes"),
                                            QStringLiteral("QUICKNOTE_CHANGED_ELSEWHERE"));
            return false;
        }
        records[at] = QVariant(edited.toVariant());
        return true;
    });
}

bool QuickNotesModel::remove(int row)
{
    if (row < 0 || row >= rows_.size())
        return false;
    const Row old = rows_.at(row);
    // Unlike replaceText, a note that is already gone is no failure: lastError_ stays empty, so
    // the call returns true.
    return change([&](QVariantList &records) {
        const qsizetype at = find(old, records);
        // Already gone: nothing to write, and the list shows the file again.
        if (at < 0)
            return false;
        records.removeAt(at);
        return true;
    });
}

bool QuickNotesModel::removeAllExcept(QDate day, const QStringList &locales)
{
    return change([&](QVariantList &records) {
        const qsizetype before = records.size();
        records.removeIf([&](const QVariant &entry) {
            const std::optional<QuickNoteRecord> record = QuickNoteRecord::fromVariant(entry);
            // Entries that cannot be read as records are kept, as are those whose day match is
            // anything but No. Comparing sizes means nothing is written when nothing was removed.
            return record && record->writtenOn(day, locales) == QuickNoteRecord::DayMatch::No;
        });
        return records.size() != before;
    });
}

bool QuickNotesModel::removeAll()
{
    return change([](QVariantList &records) {
        if (records.isEmpty())
            return false;
        records.clear();
        return true;
    });
}

bool QuickNotesModel::change(const std::function<bool(QVariantList &)> &edit)
{
    if (!writable_) {
        // lastError_ still says why the file could not be read.
        return false;
    }
    // Cleared before the update so that a callback can report a problem by setting it; the return
    // value below depends on that.
    lastError_.clear();
    QString error;
    const std::optional<QVariantList> records = QuickNotesFile::update(folder_, edit, &error);
    if (!records) {
        lastError_ = error;
        return false;
    }
    show(*records);
    return lastError_.isEmpty();
}

void QuickNotesModel::show(const QVariantList &records)
{
    beginResetModel();
    rows_.clear();
    // Entries that are not valid records get no row but keep their place in the file: with file
    // entries [unreadable, A], A becomes row 0 with fileIndex 1.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const std::optional<QuickNoteRecord> record = QuickNoteRecord::fromVariant(records.at(i));
        if (!record)
            continue;
        rows_.append({records.at(i), i, *record, record->displayTitle(language_)});
    }
    endResetModel();
}

qsizetype QuickNotesModel::find(const Row &row, const QVariantList &records)
{
    // Fast path: the entry is still where it was. Otherwise it is searched by value, so if a note
    // was inserted before it and index 2 now holds something else, it is found at 3. Among
    // identical entries the first one matches.
    if (row.fileIndex < records.size() && records.at(row.fileIndex) == row.stored)
        return row.fileIndex;
    return records.indexOf(row.stored);
}

int QuickNotesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant QuickNotesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral("%1\n%2").arg(row.displayTitle, row.record.text);
    case Qt::ToolTipRole:
        return row.record.text;
    case TitleRole:
        return row.displayTitle;
    case TextRole:
        return row.record.text;
    case WebNoteRole:
        return row.record.isWebNote();
    default:
        return {};
    }
}

Qt::ItemFlags QuickNotesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList QuickNotesModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData *QuickNotesModel::mimeData(const QModelIndexList &indexes) const
{
    auto *data = new QMimeData;
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    // Text is set only when exactly one row is dragged; several rows give a mime data object with
    // no text.
    if (rows.size() == 1)
        data->setText(rows_.at(rows.first()).record.text);
    return data;
}
