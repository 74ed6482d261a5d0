#pragma once

#include "library/notes/notesession.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class NoteView;
class UserDefaults;

// The note files shown in any view of the program, each with its one owner: the
// NoteSession that reads, writes and watches it for as long as any view shows the
// note. A view attaches to the owner found here by the note's file (its path, or
// the file's identity where two paths lead to one file), or to a new one that opens
// the file; the views keep the owner alive, and it goes when the last of them
// detaches. So a note file never has two owners, and nothing hands one over: a view
// that shows another note detaches from this one and attaches to that one's owner.
//
// The program's commands on a note's files (rename, move, trash) find the owner here
// and act through it, so that every view follows.
class OpenNotes
{
public:
    static OpenNotes &shared();

    // How a new owner reads and writes (tests make the sizes small).
    struct Settings
    {
        qint64 backgroundReadSize = NoteSession::defaultBackgroundReadSize;
        qsizetype backgroundWriteSize = NoteSession::defaultBackgroundWriteSize;
        qint64 maximumEditableSize = NoteSession::defaultMaximumEditableSize;
    };

    struct Attached
    {
        std::shared_ptr<NoteSession> owner;
        NoteSession::Loaded loaded; // see NoteSession::attachView()
    };
    // Attaches `view` to the owner of the note `fileName` (its file or package) in
    // `folderWithSlash`: the owner a view shows it with already, else a new one
    // that opens the note (reading a big file in the background). Without an owner
    // when the note cannot be opened (loaded.refused).
    Attached attach(UserDefaults &defaults, const QString &folderWithSlash, const QString &fileName,
                    NoteView &view, NoteSession::ViewRole role, const Settings &settings);
    // The same for a note that has no file yet (its first save makes it). Without
    // an owner when a view shows a note of that name already.
    Attached attachNew(UserDefaults &defaults, const QString &folderWithSlash, const QString &title,
                       NoteView &view, NoteSession::ViewRole role, const Settings &settings);

    // The owner of the note at `notePath` (its file or package) while a view shows
    // it; null otherwise.
    std::shared_ptr<NoteSession> ownerOf(const QString &notePath) const;
    // Every owner of a note that is still there (not sent to the trash).
    QList<std::shared_ptr<NoteSession>> owners() const;

private:
    std::shared_ptr<NoteSession> make(UserDefaults &defaults, const Settings &settings);

    std::vector<std::weak_ptr<NoteSession>> owners_;
};
