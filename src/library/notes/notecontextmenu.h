#pragma once

#include <QMenu>
#include <QPointer>

class ColorLabelMenuView;
class NoteFileCommands;
class NoteTarget;
class QAction;

// The note list's context menu ("tableRightClick"): open in a window of its own,
// rename, label, show in the file manager, move or duplicate into a notebook,
// duplicate, move to the trash. A right click names the row the menu acts on without
// selecting it; that row stays the commands' target until the menu has closed and
// its command has run. Opened below the rows, every item is disabled.
class NoteContextMenu : public QMenu
{
    Q_OBJECT

public:
    NoteContextMenu(NoteTarget &target, NoteFileCommands &commands, QWidget *parent = nullptr);

    // Opens the menu for a point of the list's viewport; the row there, if any, is
    // the clicked row.
    void openAt(const QPoint &viewportPosition);
    // The row the menu is open for; -1 when none.
    int clickedRow() const;

    // ---- For tests only: nothing in the program calls these ----
    ColorLabelMenuView *labelView() const { return labelView_; }
    QMenu *moveMenu() const { return moveMenu_; }
    QMenu *duplicateMenu() const { return duplicateMenu_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillNotebookMenu(QMenu *menu, bool move);
    // Enables every item when the menu is open for a row, else none.
    void validate();
    void labelChosen(int label);

    NoteTarget &target_;
    NoteFileCommands &commands_;
    QMenu *moveMenu_ = nullptr;
    QMenu *duplicateMenu_ = nullptr;
    QAction *openItem_ = nullptr;
    ColorLabelMenuView *labelView_ = nullptr;
    QPointer<QWidget> listViewport_;
};
