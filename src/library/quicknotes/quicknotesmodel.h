#pragma once

#include "library/quicknotes/quicknoterecord.h"
#include "library/quicknotes/quicknotesfile.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The quick notes of one notebook as the pane lists them, in file order. Each
// change goes straight to the notebook's "_notes.stfn" (QuickNotesFile) and the
// list then shows what the file holds; a change that could not be written changes
// nothing and leaves its reason in lastError().
class QuickNotesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // the display title
        TextRole,
        WebNoteRole,
    };

    explicit QuickNotesModel(QObject *parent = nullptr);

    // Reads the quick notes of `folder` ("" for none). Display titles are written
    // in `language` (the interface language).
    void load(const QString &folder, const QString &language);
    // Reads the same folder again.
    void reload();
    QString folder() const { return folder_; }
    // False while the notebook's file exists but cannot be read, is too large or is
    // a link out of the notebook: then the list is empty and nothing is written until
    // the next load.
    bool isWritable() const { return writable_; }
    // What the last load found.
    QuickNotesFile::Status fileStatus() const { return status_; }
    // Why the file could not be read or the last change could not be written.
    QString lastError() const { return lastError_; }

    QuickNoteRecord record(int row) const;

    bool append(const QuickNoteRecord &record);
    // The edited note keeps its title and loses its date.
    bool replaceText(int row, const QString &text);
    bool remove(int row);
    // Keeps the notes written on `day` and those whose day cannot be told (see
    // QuickNoteRecord::writtenOn); removes the rest.
    bool removeAllExcept(QDate day, const QStringList &locales);
    bool removeAll();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    // One note's text as plain text: dragging a note into the editor inserts it.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
    bool canDropMimeData(const QMimeData *, Qt::DropAction, int, int,
                         const QModelIndex &) const override
    {
        return false;
    }

private:
    struct Row
    {
        QVariant stored; // the entry exactly as the file holds it
        qsizetype fileIndex = 0;
        QuickNoteRecord record;
        QString displayTitle;
    };
    bool change(const std::function<bool(QVariantList &)> &edit);
    void show(const QVariantList &records);
    // Where the row's entry stands in `records` now; -1 when it is gone.
    static qsizetype find(const Row &row, const QVariantList &records);

    QString folder_;
    QString language_;
    bool writable_ = true;
    QuickNotesFile::Status status_ = QuickNotesFile::Status::Missing;
    QString lastError_;
    QList<Row> rows_;
};
