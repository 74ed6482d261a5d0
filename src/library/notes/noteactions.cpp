#include "library/notes/noteactions.h"

#include "library/notes/notecontextmenu.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesharing.h"

#include <QListView>
#include <QShortcut>

NoteActions::NoteActions(UserDefaults &defaults, const Parts &parts, QObject *parent)
    : QObject(parent), target_(parts.target)
{
    fileCommands_ = new NoteFileCommands(target_, parts.labelPopup, this);
    sharing_ = new NoteSharing(defaults, target_, parts.toolbar, parts.toolbarAnchor, this);
    contextMenu_ = new NoteContextMenu(target_, *fileCommands_, parts.target.window);
    if (QListView *list = parts.target.list->view()) {
        // Delete and Ctrl+Backspace delete text elsewhere; on the list they delete the note.
        for (const QKeySequence &keys :
             {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)}) {
            auto *shortcut = new QShortcut(keys, list);
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, fileCommands_,
                    [this] { fileCommands_->moveNoteToTrash(); });
        }
    }
}

NoteActions::~NoteActions()
{
    // The parts hold on to the target, which goes with this object: they go first.
    delete contextMenu_.data();
    delete sharing_;
    delete fileCommands_;
}
