#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class Folders_Preferences_Shared;
}
class ImageViewDragNDrop;
class NotebookListEditor;
class QTableWidget;
class UserDefaults;

// The notebook pane of the preferences: the list of notebooks with their names and
// folders, and the selected notebook's icon. The edits themselves are
// NotebookListEditor's and NotebookIcon's; this is the form over them.
class Folders_Preferences_Shared : public QObject
{
    Q_OBJECT

public:
    // The help viewer listens for this (user info {"helpfile": page}).
    static constexpr char Quendra_Help_Viewer_Open_File[] = "Quendra_Help_Viewer_Open_File";

    // Asks the user for a path; an empty string when cancelled. Tests answer
    // in place of the file dialogs.
    using PathChooser = std::function<QString(QWidget *parent, const QString &title,
                                              const QString &message)>;

    explicit Folders_Preferences_Shared(QObject *parent = nullptr);
    Folders_Preferences_Shared(UserDefaults &defaults, QObject *parent = nullptr);
    ~Folders_Preferences_Shared() override;

    QWidget *preferenceView() const { return preferenceView_; }
    QTableWidget *diaryDisplayOrder() const;
    ImageViewDragNDrop *diaryDisplayIcon() const;
    NotebookListEditor &editor() const { return *editor_; }

    void setFolderChooser(PathChooser chooser) { folderChooser_ = std::move(chooser); }
    void setImageChooser(PathChooser chooser) { imageChooser_ = std::move(chooser); }
    static QString chooseFolderWithDialog(QWidget *parent, const QString &title,
                                          const QString &message);
    static QString chooseImageWithDialog(QWidget *parent, const QString &title,
                                         const QString &message);

    int selectedRow() const;

public Q_SLOTS:
    void loadDiaries();
    void setDiarySelectedWithIndex(int row);
    void diaryCreateNew();
    void diaryDdeleteSelected();
    void diaryChangeLocation();
    void diaryChangeIcon();
    void resetDiaryIcon();
    void showBookHelp();
    void showIconHelp();
    void saveCurrentIcon();
    void dragDropIconAdded();
    // A row dragged from `from` and dropped at row `to` (0 .. count).
    void dropRow(int from, int to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void awakeFromNib();
    void renameFromTable(int row, int column);

    std::unique_ptr<Ui::Folders_Preferences_Shared> ui;
    QPointer<QWidget> preferenceView_;
    NotebookListEditor *editor_ = nullptr;
    PathChooser folderChooser_;
    PathChooser imageChooser_;
    bool filling_ = false;
};
