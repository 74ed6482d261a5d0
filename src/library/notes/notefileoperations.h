#pragma once

#include <QString>

#include <functional>

// What the note actions do to the files of a note: rename it, copy or move it into a
// notebook, send it to the trash and put it back. A note is its file (or Textbundle
// package) plus, for a plain note, the attachment folder named like it beside it; a
// package keeps its attachments inside and has no folder beside it.
//
// Every operation is all or nothing: nothing is ever replaced, a copy is compared
// with its source before anything relies on it, and a step that fails undoes the
// steps before it, so that a failure leaves the note as it was. Folders are passed
// with their trailing "/", file names with their extension.
class NoteFileOperations
{
public:
    // Characters a title never holds, wherever it is given (the name field takes
    // them out as they are typed, Rename refuses them): a note so named could not be
    // found again by typing its title.
    static constexpr char16_t forbiddenTitleCharacters[] = u"/\\?%*|\"<>";
    static bool isForbiddenInTitle(QChar c);
    // The text without the forbidden characters.
    static QString removingForbiddenCharacters(const QString &text);

    enum class TitleProblem {
        None,
        Empty,
        Reserved,  // "." or "..": a name of the folder itself or its parent
        Separator, // holds a path separator, so it would name a file elsewhere
        Control,   // holds a line break or another control character
        Forbidden, // holds one of forbiddenTitleCharacters
        TooLong,   // longer than a file name may be, with the extension
    };
    // Whether `title` can name a note with that extension.
    static TitleProblem titleProblem(const QString &title, const QString &extension);

    // The attachment folder a plain note has beside it ("<folder><title>"); empty for
    // a package note, whose attachments lie inside it.
    static QString attachmentFolderPath(const QString &folderWithSlash, const QString &fileName);
    // The same when a folder (not a file, not a link) is there now; else empty.
    static QString existingAttachmentFolder(const QString &folderWithSlash,
                                            const QString &fileName);
    // The folder that holds the note's attachments now: a package's "assets" folder,
    // else the existing folder beside the note; empty when there is none.
    static QString attachmentFolderToShow(const QString &folderWithSlash, const QString &fileName);

    enum class RenameRefusal {
        None,
        InvalidTitle,    // see titleProblem()
        NoteExists,      // a note (or anything) of that file name is in the folder
        AttachmentClash, // a folder or file named like the new title is in the way
    };
    // Whether the note `fileName` may be renamed to `newTitle` (its extension stays).
    // The folder is asked, not a list: a note that the list does not show (while a
    // search narrows it) is never overwritten.
    static RenameRefusal renameRefusal(const QString &folderWithSlash, const QString &fileName,
                                       const QString &newTitle);

    struct Result
    {
        bool ok = false;
        QString fileName; // the note's file name after the operation
        QString error;    // what went wrong, for the user and the log
    };
    // Renames the note and its attachment folder.
    static Result renameNote(const QString &folderWithSlash, const QString &fileName,
                             const QString &newTitle);

    // The first file name for the note in `destinationFolder` at which neither the
    // note nor its attachment folder would meet anything: its own name, else
    // "<title> (2).<extension>", "(3)" and so on.
    static QString freeFileName(const QString &destinationFolder, const QString &fileName);

    // Copies the note (and its attachment folder) into `destinationFolder` under
    // freeFileName(); the copy keeps the note's label, caret and modification date,
    // and is compared with the source before it counts as made.
    //
    // The copy is made in a hidden staging folder inside the destination (stagingFolderName)
    // and only put in its place once whole: the attachments first, the note last, so
    // that a program stopped midway never leaves a note without its attachments in
    // the notebook. What such a stop leaves behind is cleared by
    // removeIncompleteCopies() at the next start.
    static Result copyNote(const QString &sourceFolder, const QString &fileName,
                           const QString &destinationFolder);

    enum class MoveMethod {
        Automatic,      // renamed within one file system, else copied and removed
        CopyThenRemove, // always copied, compared, and only then removed
    };
    // Moves the note (and its folder) into `destinationFolder` under freeFileName().
    // The source is removed only once its copy is complete and compared. `sourceLeft`
    // (optional) is set when the note arrived but its original could not be removed.
    static Result moveNote(const QString &sourceFolder, const QString &fileName,
                           const QString &destinationFolder,
                           MoveMethod method = MoveMethod::Automatic, bool *sourceLeft = nullptr);

    // Where a trashed note and its attachment folder were and where they lie in the
    // trash now; the attachment paths are empty when the note had no folder.
    struct Trashed
    {
        QString notePath;
        QString noteInTrash;
        QString attachmentsPath;
        QString attachmentsInTrash;
    };
    // Moves the note and its attachment folder (never another folder of that name)
    // to the trash.
    static Result trashNote(const QString &folderWithSlash, const QString &fileName,
                            Trashed *trashed);
    // Puts a trashed note and its folder back. Refused when something has taken its
    // place meanwhile; the note then stays in the trash.
    static Result restoreNote(const Trashed &trashed);

    // Whether two files, links or folder trees hold the same: the same kinds, names,
    // link targets and bytes.
    static bool sameContents(const QString &a, const QString &b);

    // The hidden folder inside a notebook in which copies are staged.
    static constexpr char stagingFolderName[] = ".lorewick-incoming";
    // Clears what copies stopped midway (the program killed, the machine off) left in
    // the notebook folder: a copy not yet whole is removed, one that was whole is put
    // in place. Copies being made by this very process are left alone. Answers how
    // many staged copies were dealt with.
    static int removeIncompleteCopies(const QString &folderWithSlash);

    // Repairs what the program stopped midway (killed, the machine off) left in a
    // notebook folder: a rename whose note has its new name while its attachment
    // folder has the old one is finished; a move into another file system whose copy
    // is whole loses its original (only where the copy holds the original whole);
    // staged copies as removeIncompleteCopies() does; the hidden temporary files of
    // saves cut short go (FileManager::removeLeftoverTemporaryFiles(), in packages
    // too). What this process is doing now is left alone. Answers how many were dealt
    // with.
    static int repairInterrupted(const QString &folderWithSlash);

    // Called at each step of a staged copy ("attachments staged", "note staged",
    // "staged", "attachments placed"), of a move ("note renamed", "original
    // removed") and of a rename ("note renamed"), so that tests can stop the
    // program there.
    static void setStepHookForTesting(std::function<void(const char *step)> hook);

    // Replaces the copy of files and folders (null restores the real one), so that
    // tests can make a copy fail or come out damaged.
    using Copier = std::function<bool(const QString &from, const QString &to, QString *error)>;
    static void setCopierForTesting(Copier copier);
};
