#pragma once

#include <QString>
#include <QWidget>

class AttachmentFolderModel;
class QAction;
class QListView;
class QMenu;
class QToolButton;
class UserDefaults;

// The attachment pane beside the editor: the current note's attachments as
// thumbnails with their names, a bar to add and remove them and the pane's two
// settings, and a context menu. Files and images dropped on it are added; an
// attachment dragged out carries its markup reference and the file. The pane only
// shows and asks: what a command does is the controller's.
class AttachmentPane : public QWidget
{
    Q_OBJECT

public:
    // The pane's width when it is open: a 100-pixel thumbnail with its margins and
    // the list's scroll bar.
    static constexpr int paneWidth = 140;

    AttachmentPane(AttachmentFolderModel &model, UserDefaults &defaults, QWidget *parent = nullptr);

    // As wide as the pane is: a splitter gives it that much room and no more.
    QSize sizeHint() const override;

    QListView *listView() const { return list_; }
    QToolButton *addButton() const { return add_; }
    QToolButton *removeButton() const { return remove_; }
    QMenu *contextMenu() const { return contextMenu_; }
    // The row of the entry a context menu was opened on, as the list stands now; -1
    // below the last row, or when that entry is no longer listed.
    int clickedRow() const;

    // ---- For tests only: nothing in the program calls these ----
    QMenu *settingsMenu() const { return settingsMenu_; }

Q_SIGNALS:
    void addRequested();
    void removeRequested(int row);
    void previewRequested(int row);
    void revealRequested(int row);
    void openRequested(int row);
    // Space in the list: preview the selected attachment.
    void quickLookRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSelection(int row);
    void updateState();
    void showContextMenu(const QPoint &at);

    AttachmentFolderModel &model_;
    UserDefaults &defaults_;
    QListView *list_ = nullptr;
    QToolButton *add_ = nullptr;
    QToolButton *remove_ = nullptr;
    QToolButton *settings_ = nullptr;
    QMenu *settingsMenu_ = nullptr;
    QMenu *contextMenu_ = nullptr;
    QAction *autoToggle_ = nullptr;
    QAction *deleteSources_ = nullptr;
    QString clickedName_;
    bool showingSelection_ = false;
};
