/*
 * Builds the note list's right-click menu and keeps the clicked row in the shared NoteTarget,
 * which the commands then act on. A right click records the row under the pointer, or -1 on empty
 * space, and pops the menu up there. Each time the menu is about to show, the move and duplicate
 * submenus are rebuilt from the notebook store and every item is enabled or disabled for that row.
 * Triggered items call NoteFileCommands with the item as sender, and a chosen color label goes to
 * labelNote for the clicked file.
 */
#include "library/notes/notecontextmenu.h"

#include "editor/responderchain.h"
#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebookrecord.h"
#include "library/notebooks/notebookstore.h"
#include "library/notefile/colorlabel.h"
#include "library/notes/colorlabelmenuview.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notetarget.h"
#include "platform/stringstable.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QWidgetAction>

namespace {
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("NoteActions"), QLatin1String(key));
}
} // namespace

NoteContextMenu::NoteContextMenu(NoteTarget &target, NoteFileCommands &commands, QWidget *parent)
    : QMenu(parent), target_(target), commands_(commands)
{
    setObjectName(QStringLiteral("tableRightClick"));
    // Each item passes itself to its command as the sender. The returned item lets the open item
    // be kept, so that validate() can check it again.
    const auto add = [this](const char *key, void (NoteFileCommands::*command)(QObject *)) {
        QAction *item = addAction(text(key));
        connect(item, &QAction::triggered, &commands_,
                [this, item, command] { (commands_.*command)(item); });
        return item;
    };
    openItem_ = add("CONTEXT_OPEN_WINDOW", &NoteFileCommands::openNoteInSeparateWindow);
    add("CONTEXT_RENAME", &NoteFileCommands::renameNote);

    // The color labels sit in the menu as a widget, not as items. A chosen label reaches
    // labelChosen() with its number.
    labelView_ = new ColorLabelMenuView(this);
    connect(labelView_, &ColorLabelMenuView::labelChosen, this,
            [this](int label) { labelChosen(label); });
    auto *labelItem = new QWidgetAction(this);
    labelItem->setDefaultWidget(labelView_);
    addAction(labelItem);
    addSeparator();

    add("CONTEXT_REVEAL", &NoteFileCommands::revealNote);
    add("CONTEXT_REVEAL_ATTACHMENTS", &NoteFileCommands::revealAttachments);
    addSeparator();
    moveMenu_ = addMenu(text("CONTEXT_MOVE_TO"));
    duplicateMenu_ = addMenu(text("CONTEXT_DUPLICATE_TO"));
    add("CONTEXT_DUPLICATE", &NoteFileCommands::duplicateNote);
    addSeparator();
    add("CONTEXT_TRASH", &NoteFileCommands::moveNoteToTrash);

    connect(this, &QMenu::aboutToShow, this, [this] {
        // Both submenus are cleared and refilled on every opening, so renamed, added or removed
        // notebooks show without a stale or duplicated item.
        fillNotebookMenu(moveMenu_, true);
        fillNotebookMenu(duplicateMenu_, false);
        validate();
    });
    // The chosen item runs after the menu has hidden; the row stays the target until then.
    connect(
        this, &QMenu::aboutToHide, this,
        [this] {
            // Opened again meanwhile (another right click): that opening has its own row.
            if (!isVisible())
                target_.setClickedRow(-1);
        },
        Qt::QueuedConnection);

    if (QListView *list = target_.parts().list->view()) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { openAt(at); });
        // A right click names the row the menu acts on; it does not select it.
        listViewport_ = list->viewport();
        listViewport_->installEventFilter(this);
    }
}

int NoteContextMenu::clickedRow() const
{
    return target_.clickedRow();
}

void NoteContextMenu::fillNotebookMenu(QMenu *menu, bool move)
{
    menu->clear();
    const QList<NotebookRecord> records = target_.parts().notebooks->records();
    for (int i = 0; i < records.size(); ++i) {
        const NotebookRecord &record = records.at(i);
        const QPixmap icon =
            NotebookIcon::forFolder(record.documentPath, QSize(20, 20), record.name);
        QAction *item = menu->addAction(QIcon(icon), record.name);
        // The tag is the record's position offset by notebookTagBase. For example, the third
        // record gets notebookTagBase + 2.
        ResponderChain::setTag(item, NoteFileCommands::notebookTagBase + i);
        // A notebook without a folder is no place for a note, and a note is not moved
        // to where it is.
        item->setEnabled(record.isUsable() && (!move || !commands_.isCurrentNotebook(record)));
        connect(item, &QAction::triggered, &commands_, [this, item, move] {
            if (move)
                commands_.moveNoteToNotebook(item);
            else
                commands_.duplicateNoteToNotebook(item);
        });
    }
}

void NoteContextMenu::validate()
{
    const bool forRow = target_.hasClickedNote();
    // actions() also holds the two submenus and the label widget's action, so with no clicked note
    // the whole menu is greyed, submenus included.
    for (QAction *item : actions())
        item->setEnabled(forRow);
    labelView_->setEnabled(forRow);
    // The label the clicked note has as the menu opens is ringed.
    const std::optional<NoteTarget::Note> note = target_.note(false);
    // With no clicked row, or no note for it, 0 is passed, so no label is ringed.
    labelView_->setCurrentLabel(target_.clickedRow() >= 0 && note
                                    ? ColorLabel::labelForFile(note->folder + note->fileName)
                                    : 0);
    // This runs after the loop, so the open item needs both a clicked note and
    // canOpenSeparately().
    openItem_->setEnabled(forRow && commands_.canOpenSeparately());
}

void NoteContextMenu::labelChosen(int label)
{
    // The menu may have been opened on empty space, or the row may no longer name a note.
    if (!target_.hasClickedNote()) {
        QApplication::beep();
        return;
    }
    // The label goes to the file at the clicked row inside the notebook's save path, not to the
    // selected note.
    commands_.labelNote({target_.parts().notebooks->savePath(),
                         target_.parts().list->files().at(target_.clickedRow())},
                        label);
}

void NoteContextMenu::openAt(const QPoint &viewportPosition)
{
    QListView *list = target_.parts().list->view();
    const QModelIndex index = list->indexAt(viewportPosition);
    // A point with no row under it gives -1. validate() then disables every item when the menu
    // shows.
    target_.setClickedRow(index.isValid() ? index.row() : -1);
    // The position comes in viewport coordinates and is mapped to the screen for popup().
    popup(list->viewport()->mapToGlobal(viewportPosition));
}

bool NoteContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (listViewport_ && watched == listViewport_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The context menu still comes: the window system sends it after the
            // press whether the list saw the press or not.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QMenu::eventFilter(watched, event);
}
