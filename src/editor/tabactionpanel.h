#pragma once

#include "editor/tabactionstore.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TabActionListModel;
class UserDefaults;

// The tab-action window: the snippets' names on the left, the selected one's text
// on the right, the choice of the file above. Everything is kept by
// TabActionStore; this shows it and reports what went wrong.
//
// The text being edited is taken into the list as it is typed and written to the
// file when another snippet is selected, a name changes, a snippet is added or
// deleted, and when the window loses focus, closes or goes with the program.
class TabActionPanel : public QWidget
{
    Q_OBJECT

public:
    enum class FileDialog { NewFile, ExistingFile };
    // Asks for a file, starting in `startFolder`; answers its path, or an empty
    // string when the user cancelled. Tests put their own answer in place of the dialog.
    using FileChooser =
        std::function<QString(FileDialog kind, QWidget *parent, const QString &startFolder)>;

    explicit TabActionPanel(QWidget *parent = nullptr);
    TabActionPanel(UserDefaults &defaults, QWidget *parent = nullptr);
    ~TabActionPanel() override;

    // The one window of the program, made on first use and gone when the program
    // quits; shown in front.
    static TabActionPanel *sharedPanel();
    static void showSharedPanel();

    TabActionStore &store() const { return *store_; }
    TabActionListModel &model() const { return *model_; }
    QPlainTextEdit *styleEditTextView() const { return styleEditTextView_; }
    QToolButton *addButton() const { return addButton_; }
    QToolButton *removeButton() const { return removeButton_; }
    // The name of the snippet shown in the edit view; empty when none is.
    QString selectedName() const { return currentName_; }
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The file dialogs limited to ".tabActions" files, modal to `parent`.
    static QString chooseFileWithDialog(FileDialog kind, QWidget *parent,
                                        const QString &startFolder);
    // Where the file dialogs start: the folder of the last tab-action file chosen or
    // made, while it exists; else the home folder.
    QString dialogStartFolder() const;

public Q_SLOTS:
    void showPanel();
    void addNewStyle();
    void removeStyle();
    // Writes what the list holds that is not in the file yet.
    void saveNewStyle();
    void setNewTabActionFile();
    void chooseTabActionFile();
    void toggleCheckboxInternExternActions();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildInterface();
    void loadTabActions();
    void selectName(const QString &name);
    void updateSelectedMarkupStyleItem();
    void updateFileControls();
    QString editViewText() const;
    // Shows why the last write failed. An automatic save (focus, selection) tells
    // the same reason only once in a row, so leaving the window is not a trap.
    void reportWriteFailure(bool automatic);
    void reportUnusableFile();
    void warn(const QString &title, const QString &message);
    void renameRefused(const QString &name, const QString &newName,
                       TabActionStore::RenameResult result);
    void editName(const QString &name);

    UserDefaults &defaults_;
    TabActionStore *store_ = nullptr;
    TabActionListModel *model_ = nullptr;
    FileChooser chooser_;

    QCheckBox *useExternalFile_ = nullptr;
    QLabel *fileLabel_ = nullptr;
    QPushButton *newFileButton_ = nullptr;
    QPushButton *chooseFileButton_ = nullptr;
    QListView *stylesTable_ = nullptr;
    QPlainTextEdit *styleEditTextView_ = nullptr;
    QToolButton *addButton_ = nullptr;
    QToolButton *removeButton_ = nullptr;

    QString currentName_;
    bool showingText_ = false;
    bool alerting_ = false;
    // While the panel itself changes the list, selection moves save nothing.
    bool changingList_ = false;
    QString lastReportedFailure_;
};
