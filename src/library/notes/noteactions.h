#pragma once

#include "library/notes/notecontextmenu.h"
#include "library/notes/notetarget.h"

#include <QObject>
#include <QPointer>

class NoteFileCommands;
class NoteSharing;
class QBoxLayout;
class QComboBox;
class UserDefaults;

// The commands on one note of the current notebook, in three parts: what changes the
// note's files (NoteFileCommands), what sends it elsewhere (NoteSharing) and the note
// list's context menu (NoteContextMenu). This object makes them for the window, with
// the one target they share (the clicked row, else the selected one), and gives the
// list its keys for the trash.
class NoteActions : public QObject
{
    Q_OBJECT

public:
    // The window's parts the commands work with.
    struct Parts
    {
        NoteTarget::Parts target;
        QComboBox *labelPopup = nullptr;
        // The share button goes into this layout, before `toolbarAnchor`.
        QBoxLayout *toolbar = nullptr;
        QWidget *toolbarAnchor = nullptr;
    };

    NoteActions(UserDefaults &defaults, const Parts &parts, QObject *parent = nullptr);
    ~NoteActions() override;

    NoteFileCommands &fileCommands() const { return *fileCommands_; }
    NoteSharing &sharing() const { return *sharing_; }
    NoteContextMenu *contextMenu() const { return contextMenu_; }

private:
    NoteTarget target_;
    NoteFileCommands *fileCommands_ = nullptr;
    NoteSharing *sharing_ = nullptr;
    QPointer<NoteContextMenu> contextMenu_;
};
