#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class NotebooksPane;
}
class IconWell;
class NotebookListEditor;
class QListWidget;
class QTableWidget;
class UserDefaults;

// The notebook pane of the preferences: the list of notebooks with their names and
// folders, and the selected notebook's icon. The edits themselves are
// NotebookListEditor's and NotebookIcon's; this is the form over them.
class NotebooksPane : public QObject
{
    Q_OBJECT

public:
    // Asks the user for a path; an empty string when cancelled. Tests answer
    // in place of the file dialogs.
    using PathChooser =
        std::function<QString(QWidget *parent, const QString &title, const QString &message)>;

    explicit NotebooksPane(QObject *parent = nullptr);
    NotebooksPane(UserDefaults &defaults, QObject *parent = nullptr);
    ~NotebooksPane() override;

    QWidget *preferenceView() const { return preferenceView_; }
    QTableWidget *notebookTable() const;
    IconWell *notebookIconWell() const;
    NotebookListEditor &editor() const { return *editor_; }

    void setFolderChooser(PathChooser chooser) { folderChooser_ = std::move(chooser); }
    void setImageChooserForTesting(PathChooser chooser) { imageChooser_ = std::move(chooser); }
    static QString chooseFolderWithDialog(QWidget *parent, const QString &title,
                                          const QString &message);
    static QString chooseImageWithDialog(QWidget *parent, const QString &title,
                                         const QString &message);

    int selectedRow() const;

    QString filePath() const { return filePath_; }
    bool loaded() const { return loaded_; }

    // ---- For tests only: nothing in the program calls these ----
    QListWidget *iconBrowserGrid() const { return iconBrowserGrid_; }
    // "Move a chosen notebook to the top" (Sort_Books_Automatically).
    class QCheckBox *sortAutomaticallyBox() const { return sortAutomatically_; }

public Q_SLOTS:
    void loadDiaries();
    void setNotebookSelectedWithIndex(int row);
    void notebookCreateNew();
    void notebookDeleteSelected();
    void notebookChangeLocation();
    void notebookChangeIcon();
    void resetNotebookIcon();
    void showBookHelp();
    void showIconHelp();
    void saveCurrentIcon();
    void dragDropIconAdded();
    void showIconBrowser();
    // The browser became the active window: from now on a pick counts.
    void windowDidBecomeMain();
    void loadPluginsForSelection();
    void loadIcon(const QString &path);
    // A row dragged from `from` and dropped at row `to` (0 .. count).
    void dropRow(int from, int to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the list as another pane left it, keeping the selected notebook.
    void followOtherChange();
    void setUp();
    void renameFromTable(int row, int column);

    std::unique_ptr<Ui::NotebooksPane> ui;
    UserDefaults &defaults_;
    QPointer<QWidget> preferenceView_;
    NotebookListEditor *editor_ = nullptr;
    bool reloadPending_ = false;
    // The names the table shows, row by row, as last loaded.
    QStringList shownNames_;
    PathChooser folderChooser_;
    PathChooser imageChooser_;
    bool filling_ = false;
    class QCheckBox *sortAutomatically_ = nullptr;
    QPointer<QWidget> iconBrowserWindow_;
    QListWidget *iconBrowserGrid_ = nullptr;
    QString filePath_;
    // Set the first time the browser is the active window; picks before do nothing
    // (the grid selects an item of its own accord when it is filled).
    bool loaded_ = false;
};
