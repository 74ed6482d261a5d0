#pragma once

#include "library/notebooks/notebooksidebar.h"

#include <QObject>
#include <QSize>

#include <functional>

class NotebookStore;
class QComboBox;
class ShownNoteSaver;

// Switching the main window to another notebook, from the notebook pop-up or the
// sidebar: one sequence either way. The note shown is saved first (a refused save
// keeps the notebook), a notebook whose folder is gone is refused with an alert,
// and the note last selected in the new notebook is selected again (the window
// does this on notebookSelected).
class NotebookSwitcher : public QObject, public NotebookSidebarDelegate
{
    Q_OBJECT

public:
    // `note` is saved before every switch.
    NotebookSwitcher(NotebookStore &notebooks, QComboBox *popup, NotebookSidebar *sideBar,
                     ShownNoteSaver &note, QObject *parent = nullptr);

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
    // In the order of a switch. The note shown was saved and its notebook is being
    // left: the note selected in it is to be remembered.
    void leavingNotebook();
    // The notebook at `index` is current now: it is to be shown afresh (no note
    // open, the pop-up, sidebar and title filled anew, no row selected).
    void notebookChanged(int index);
    // The user switched to another notebook, shown by then: the note remembered for
    // it is to be selected again.
    void notebookSelected();

private:
    void switchTo(const std::function<int()> &chosenIndex, const std::function<void()> &revert,
                  bool selectInSidebar);

    NotebookStore &notebooks_;
    QComboBox *popup_;
    NotebookSidebar *sideBar_;
    ShownNoteSaver &note_;
    QSize imageSize_{50, 50};
    int itemCount_ = 9;
};
