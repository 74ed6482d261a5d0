#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Searching a notebook for a text typed in the name field: by title and by
// content. Both compare the text as it was typed (no character has a special
// meaning) and ignore case. The results are note file names relative to the
// notebook folder ("Report.txt", "Trip.textbundle").
//
// The content search runs GNU grep from an argument vector, never through a
// shell: the text is one pattern argument, the file names are listed by us and
// follow "--", so neither can become an option or a command. It blocks while grep
// runs; callers on the GUI thread use ContentSearch, which runs it elsewhere.
class NoteSearch
{
public:
    // The notes whose title (the name without its extension) contains `text`,
    // ignoring case, in the note list's order. Hidden notes count. A folder that
    // is missing or unreadable has none.
    static QStringList titleHits(const QString &folder, const QString &text,
                                 const QString &extension);
    // Runs on whichever thread titleHits() runs, before it reads the folder.
    static void setBeforeTitleReadForTesting(std::function<void()> hook);

    // The row of `files` to select for `text`: the note whose title equals it
    // exactly, else the last one whose title equals it when both are upper-cased;
    // -1 when none does.
    static int exactMatch(const QStringList &files, const QString &text);

    // What grep is given to read: for plain notes the notebook's regular files
    // with the note extension, for Textbundle notes its package folders; never a
    // hidden entry (grep's usual globs skip them too), a symbolic link to a package,
    // nor the quick notes. Sorted by name.
    static QStringList contentCandidates(const QString &folder, const QString &extension);

    // grep's arguments for one run over `files`: a fixed string ignoring case,
    // names only (NUL-terminated), binary files, devices and error messages
    // skipped, `-r` for packages; the text after -e, the names after "--".
    static QStringList grepArguments(const QString &text, const QStringList &files, bool packages);

    // `files` cut into runs whose arguments stay well below the system's limit
    // on the length of a command line.
    static QList<QStringList> batches(const QStringList &files);

    // The note names in grep's NUL-separated output: a plain note listed directly
    // in the folder with the note extension, or the package that holds the
    // matching file. Each once, in grep's order; the quick notes never.
    static QStringList hitsFromGrepOutput(const QByteArray &output, const QString &extension);

    // The notes whose content contains `text`, ignoring case. Runs grep (the
    // program named `grep` unless `program` says otherwise) in the notebook
    // folder. Nothing when the folder is missing, no note is readable, grep
    // cannot run, or `cancel` is set (grep is then killed at once). A text that
    // holds a line break or a NUL matches no line, so nothing is run for it.
    static QStringList contentHits(const QString &folder, const QString &text,
                                   const QString &extension,
                                   const std::shared_ptr<const std::atomic<bool>> &cancel = {},
                                   const QString &program = QString());

    // Both lists merged: each name once, in the note list's order.
    static QStringList merged(const QStringList &a, const QStringList &b);
};
