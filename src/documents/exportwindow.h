#pragma once

#include "documents/batchexport.h"
#include "documents/exportcontroller.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class UserDefaults;

// The export window: a notebook's notes exported to one of the document formats,
// one document per note, joined into one, or as an ePub book. The widgets show the
// state of its ExportController and pass the user's actions to it; while an export
// runs, a progress sheet on the window shows the note being exported and offers
// Cancel, and at the end it tells how many notes made it and why others did not.
class ExportWindow : public QWidget
{
    Q_OBJECT

public:
    ExportWindow(UserDefaults &defaults, ExportController::NotebookSource notebooks,
                 QWidget *parent = nullptr);
    ~ExportWindow() override;

    ExportController *controller() const { return controller_; }

    // The file dialogs, replaceable for tests: each answers the chosen path, or an
    // empty one when the user cancelled.
    struct Choosers
    {
        // The file of a joined document: (title, suggested path, filter).
        std::function<QString(const QString &, const QString &, const QString &)> saveFile;
        // The folder for one document per note: (title).
        std::function<QString(const QString &)> folder;
        // A style sheet or a cover image: (title, filter).
        std::function<QString(const QString &, const QString &)> openFile;
    };
    void setChoosersForTesting(const Choosers &choosers) { choosers_ = choosers; }

    struct Outlets
    {
        QComboBox *notebookChoice = nullptr;
        QListView *tableWithFilesToExport = nullptr;
        QPushButton *removeSelectedFile = nullptr;
        QPushButton *reloadAllFiles = nullptr;
        QComboBox *exportFormatSelection = nullptr;
        QRadioButton *oneDocument = nullptr;
        QRadioButton *documentPerNote = nullptr;
        QComboBox *markupExportSelection = nullptr;
        QCheckBox *useDateAsHeader = nullptr;
        QCheckBox *useCSSFile = nullptr;
        QLabel *pathToCSSFile = nullptr;
        QPushButton *chooseCSSFile = nullptr;
        QGroupBox *ebookDetailsView = nullptr;
        QLabel *ebookCoverImage = nullptr;
        QPushButton *chooseEbookCoverImage = nullptr;
        QPlainTextEdit *ebookDescription = nullptr;
        QPushButton *performExport = nullptr;
        QPushButton *closeWindow = nullptr;
        // The progress sheet, while it is up.
        QPointer<QDialog> performExportSheet;
        QLabel *performExportMessage = nullptr;
        QProgressBar *performExportProgress = nullptr;
        QPlainTextEdit *performExportReport = nullptr;
        QDialogButtonBox *performExportButtons = nullptr;
    };
    // For tests only: the pane's controls.
    const Outlets &outletsForTesting() const { return outlets_; }

public Q_SLOTS:
    // Asks for the destination and starts the export.
    void performExport();
    // The notebook list changed elsewhere.
    void reloadNotebooks();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    QWidget *buildBookDetails();
    void removeCurrentFile();
    void showNotebooks();
    void showOptions();
    void chooseCSSFile();
    void chooseEbookCoverImage();
    void startExport(const QString &path);
    void showProgressSheet();
    void showProgress(const BatchExport::Progress &progress);
    void showResult(const BatchExport::Result &result);
    QString defaultChooseSaveFile(const QString &title, const QString &suggested,
                                  const QString &filter);
    QString defaultChooseFolder(const QString &title);
    QString defaultChooseOpenFile(const QString &title, const QString &filter);

    ExportController *controller_ = nullptr;
    Choosers choosers_;
    Outlets outlets_;
    QButtonGroup *modeGroup_ = nullptr;
    QString lastFolder_;
};
