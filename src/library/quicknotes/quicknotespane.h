#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QMenu;
class QToolButton;
class UserDefaults;

// The quick-notes pane of the main window: the list, the add / edit / remove
// buttons, the button that opens a web note's page and a line that says when the
// notebook's quick-notes file cannot be read. It only shows; QuickNotesController
// answers its commands.
class QuickNotesPane : public QWidget
{
    Q_OBJECT

public:
    explicit QuickNotesPane(const UserDefaults &defaults, QWidget *parent = nullptr);

    QListView *notesTable() const { return list_; }
    QToolButton *addNoteButton() const { return add_; }
    QToolButton *editNoteButton() const { return edit_; }
    QToolButton *removeNoteButton() const { return remove_; }
    QToolButton *insertButton() const { return insert_; }
    QToolButton *callWebsiteButton() const { return website_; }
    // The list's context menu; the controller fills it.
    QMenu *contextMenu() const { return menu_; }

    // Says why the notes cannot be shown; an empty text hides the line.
    void showProblem(const QString &text);

    // ---- For tests only: nothing in the program calls these ----
    QLabel *problemLine() const { return problem_; }

private:
    QListView *list_ = nullptr;
    QToolButton *add_ = nullptr;
    QToolButton *edit_ = nullptr;
    QToolButton *remove_ = nullptr;
    QToolButton *insert_ = nullptr;
    QToolButton *website_ = nullptr;
    QLabel *problem_ = nullptr;
    QMenu *menu_ = nullptr;
};
