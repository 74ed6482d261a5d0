#pragma once

#include "library/notebooks/notebooksidebar.h"

#include <QObject>
#include <QSize>

#include <functional>

class NotebookStore;
class QComboBox;

// Switching the main window to another notebook, from the notebook pop-up or the
// sidebar: one sequence either way. The note shown is saved first (a refused save
// keeps the notebook), a notebook whose folder is gone is refused with an alert,
// and the note last selected in the new notebook is selected again.
class NotebookSwitcher : public QObject, public NotebookSidebarDelegate
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Saves the note shown; false when its edit could not be written.
        std::function<bool()> leaveNote;
        // Remembers the note selected in the notebook being left.
        std::function<void()> rememberSelection;
        // Shows the notebook at this index: no note open, the pop-up, sidebar and
        // title filled afresh, no row selected.
        std::function<void(int index)> showNotebook;
        // Selects the note remembered for the notebook now shown.
        std::function<void()> restoreSelection;
    };

    NotebookSwitcher(NotebookStore &notebooks, QComboBox *popup, NotebookSidebar *sideBar,
                     Hooks hooks, QObject *parent = nullptr);

    // The sidebar's buttons: how many notebooks get one, and their image size.
    void setSidebarLayout(const QSize &imageSize, int itemCount);
    int sidebarItemCount() const { return itemCount_; }
    QSize sidebarImageSize() const { return imageSize_; }

    // Switches to the notebook chosen in the pop-up. From anywhere but the pop-up
    // itself (the preferences, the start) an out-of-range choice means the first.
    void selectFromPopup(QObject *sender);
    // Switches to the notebook of the sidebar's button.
    void sideBarDidSelectButton(NotebookSidebar *sideBar, int row) override;
    // Turns on the notebook's sidebar button; a notebook past the strip's buttons
    // gets an extra last one.
    void showInSidebar(int index);

Q_SIGNALS:
    // The user switched to another notebook, shown by then.
    void notebookSelected();

private:
    void switchTo(const std::function<int()> &chosenIndex, const std::function<void()> &revert,
                  bool selectInSidebar);

    NotebookStore &notebooks_;
    QComboBox *popup_;
    NotebookSidebar *sideBar_;
    Hooks hooks_;
    QSize imageSize_{50, 50};
    int itemCount_ = 9;
};
