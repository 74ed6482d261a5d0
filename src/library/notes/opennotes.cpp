#include "library/notes/opennotes.h"

#include "library/notefile/notefile.h"
#include "library/notes/noteview.h"
#include "platform/fileidentity.h"
#include "platform/filemanager.h"

#include <QFileInfo>

namespace {

// Whether the two paths lead to one note: as written (a note without a file yet),
// or to one file (a link, another spelling of the folder).
bool sameNote(const QString &a, const QString &b)
{
    if (FileManager::normalizedPath(a) == FileManager::normalizedPath(b))
        return true;
    const std::optional<FileIdentity> first = FileIdentity::of(a);
    return first && first == FileIdentity::of(b);
}

} // namespace

OpenNotes &OpenNotes::shared()
{
    static OpenNotes notes;
    return notes;
}

QList<std::shared_ptr<NoteSession>> OpenNotes::owners() const
{
    QList<std::shared_ptr<NoteSession>> alive;
    for (const std::weak_ptr<NoteSession> &owner : owners_) {
        // A note sent to the trash is shown on, never written: a note put back in its
        // place is another one's to own.
        if (std::shared_ptr<NoteSession> session = owner.lock();
            session && session->hasNote() && !session->isGone())
            alive.append(session);
    }
    return alive;
}

std::shared_ptr<NoteSession> OpenNotes::ownerOf(const QString &notePath) const
{
    for (const std::shared_ptr<NoteSession> &owner : owners()) {
        if (sameNote(owner->notePath(), notePath))
            return owner;
    }
    return nullptr;
}

std::shared_ptr<NoteSession> OpenNotes::make(UserDefaults &defaults, const Settings &settings)
{
    // Goes with the last view: later, when the view let go of it from inside one of
    // its own calls (a question answered, a note let go).
    std::shared_ptr<NoteSession> owner(new NoteSession(defaults), [](NoteSession *session) {
        session->retire();
        session->deleteLater();
    });
    owner->setAsksInWindow(true);
    owner->setBackgroundReadSize(settings.backgroundReadSize);
    owner->setBackgroundWriteSize(settings.backgroundWriteSize);
    owner->setMaximumEditableSizeForTesting(settings.maximumEditableSize);
    std::erase_if(owners_, [](const std::weak_ptr<NoteSession> &o) { return o.expired(); });
    owners_.push_back(owner);
    return owner;
}

OpenNotes::Attached OpenNotes::attach(UserDefaults &defaults, const QString &folderWithSlash,
                                      const QString &fileName, NoteView &view,
                                      NoteSession::ViewRole role, const Settings &settings)
{
    Attached attached;
    if (std::shared_ptr<NoteSession> owner = ownerOf(folderWithSlash + fileName)) {
        attached.owner = owner;
        attached.loaded = owner->attachView(view, role);
        return attached;
    }
    std::shared_ptr<NoteSession> owner = make(defaults, settings);
    owner->attachView(view, role);
    attached.loaded = owner->open(folderWithSlash, fileName);
    if (attached.loaded.refused) {
        owner->detachView(view);
        return attached;
    }
    attached.owner = std::move(owner);
    return attached;
}

OpenNotes::Attached OpenNotes::attachNew(UserDefaults &defaults, const QString &folderWithSlash,
                                         const QString &title, NoteView &view,
                                         NoteSession::ViewRole role, const Settings &settings)
{
    Attached attached;
    const QString fileName = title + QLatin1Char('.') + NoteFile::defaultExtension(defaults);
    if (ownerOf(folderWithSlash + fileName)) {
        attached.loaded.refused = true;
        return attached;
    }
    std::shared_ptr<NoteSession> owner = make(defaults, settings);
    owner->attachView(view, role);
    if (!owner->beginNewNote(folderWithSlash, title)) {
        owner->detachView(view);
        attached.loaded.refused = true;
        return attached;
    }
    attached.loaded.title = title;
    attached.owner = std::move(owner);
    return attached;
}
