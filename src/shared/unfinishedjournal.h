#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Work in several steps that a kill may cut short (a note renamed before its
// attachment folder, a copy before the original's removal, an export's work folder
// in the user's destination) is written down first in a hidden file of a folder, and
// the file goes once the work is whole: a start after a kill finishes or clears what
// it finds written down. The name holds the process's number, so that a start passes
// by work this very process is doing.
//
// Thread rules: any thread; several at once.
class UnfinishedJournal
{
public:
    // Writes `lines` (and a last newline) into a new journal of `folderWithSlash`,
    // which ends with "/"; isValid() tells whether it is on disk.
    UnfinishedJournal(const QString &folderWithSlash, const QStringList &lines);
    ~UnfinishedJournal() { dismiss(); }
    UnfinishedJournal(const UnfinishedJournal &) = delete;
    UnfinishedJournal &operator=(const UnfinishedJournal &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    // The work is whole (or undone): nothing is left to finish.
    void dismiss();

    static QString namePrefix() { return QStringLiteral(".lorewick-unfinished-"); }

    struct Entry
    {
        QString path;
        QStringList lines; // as written, with an empty last one
    };
    // The journals of `folderWithSlash` that another process wrote: regular files,
    // none larger than a journal is. With `onlyOfEndedProcesses`, also not those of a
    // process that is still running (whose work may go on).
    static QList<Entry> leftBehind(const QString &folderWithSlash, bool onlyOfEndedProcesses);

private:
    QString path_;
};
