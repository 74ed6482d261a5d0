/*
 * Resolves which note a one-note command acts on and answers questions about the note the editor
 * shows, all through the window parts it was given. The clicked row counts only while it names a
 * listed file; otherwise the selected row is used. saveEdits hands the pending write to the shown
 * note's session.
 */
#include "library/notes/notetarget.h"

#include "editor/noteeditor.h"
#include "library/notebooks/notebookstore.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/shownnote.h"
#include "platform/stringstable.h"
#include "shared/window/alerthelper.h"

namespace {
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}
} // namespace

std::optional<NoteTarget::Note> NoteTarget::note(bool alertWhenNone) const
{
    const QStringList &files = parts_.list->files();
    int row = clickedRow_;
    // A stale clicked row, such as 5 after the list shrank to 3 files, falls back to the selected
    // row.
    if (row < 0 || row >= files.size())
        row = parts_.list->selectedRow();
    // Without a chosen notebook folder there is no path to build, so even a valid row gives no
    // note.
    if (row < 0 || row >= files.size() || parts_.notebooks->savePath().isEmpty()) {
        if (alertWhenNone)
            AlertHelper::informalWithTitle(localized("SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"),
                                           localized("SELECT_ENTRY_TO_DO_THIS_ACTION_MESSAGE"));
        return std::nullopt;
    }
    return Note{parts_.notebooks->savePath(), files.at(row)};
}

bool NoteTarget::hasClickedNote() const
{
    return clickedRow_ >= 0 && clickedRow_ < parts_.list->files().size();
}

QString NoteTarget::selectedFileName() const
{
    // QStringList::value gives an empty string for a selected row of -1 or past the end.
    return parts_.list->files().value(parts_.list->selectedRow());
}

bool NoteTarget::isLoaded(const QString &folder, const QString &fileName) const
{
    const ShownNote *session = parts_.session;
    return session->hasNote() && session->folder() == folder && session->fileName() == fileName;
}

bool NoteTarget::hasShownNote() const
{
    // A read-only editor counts as showing no note here, so the text commands that ask this beep
    // instead.
    return parts_.session->hasNote() && !parts_.editor->isReadOnly();
}

bool NoteTarget::saveEdits()
{
    // The session takes the editor's last keystroke too, announced or not.
    return parts_.session->flush();
}
