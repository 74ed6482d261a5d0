/*
 * Shows the first-run dialog, where the user names the first notebook and chooses its folder,
 * while FirstRunSetup keeps the state and decides what is acceptable. The panel takes its texts
 * from the FirstRunPanel strings and copies the setup's name and OK state in. After that it
 * follows the setup through signals: the name field writes into the setup, and the setup enables
 * OK and sets the help line. Choosing a folder goes through chooser_, and OK closes the dialog
 * only when the setup succeeds.
 */
#include "library/firstrunpanel.h"

#include "library/firstrunsetup.h"
#include "platform/stringstable.h"
#include "ui_firstrunpanel.h"

#include <QDir>
#include <QFileDialog>

namespace {
QString panelText(const char *key)
{
    return StringsTable::text(QStringLiteral("FirstRunPanel"), QLatin1String(key));
}
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}
} // namespace

// chooser_ starts as the file dialog below and is called only through the member.
FirstRunPanel::FirstRunPanel(FirstRunSetup &setup, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::FirstRunPanel>()), setup_(setup),
      chooser_(&FirstRunPanel::chooseFolderWithDialog)
{
    ui->setupUi(this);
    // Nothing else of the program may be used before there is a notebook.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(panelText("WINDOW_TITLE"));
    ui->headline->setText(panelText("HEADLINE"));
    ui->introduction->setText(panelText("INTRODUCTION"));
    ui->nameLabel->setText(panelText("NAME_LABEL"));
    ui->firstRun_DiaryName->setPlaceholderText(panelText("NAME_PLACEHOLDER"));
    ui->folderLabel->setText(panelText("FOLDER_LABEL"));
    ui->firstRun_DiarySavePath->setPlaceholderText(panelText("FOLDER_PLACEHOLDER"));
    ui->chooseFolderButton->setText(panelText("CHOOSE_FOLDER"));
    ui->cancelButton->setText(panelText("CANCEL"));
    ui->firstRun_OKButton->setText(panelText("OK"));
    ui->firstRun_Helpmessage->clear();

    // The setup's current values are copied in before the connections are made, so the fields are
    // in step without waiting for a change signal.
    ui->firstRun_DiaryName->setText(setup_.firstRun_DiaryNameString());
    ui->firstRun_OKButton->setEnabled(setup_.okButtonEnabled());
    connect(ui->firstRun_DiaryName, &QLineEdit::textChanged, &setup_,
            &FirstRunSetup::setFirstRun_DiaryNameString);
    connect(&setup_, &FirstRunSetup::okButtonEnabledChanged, ui->firstRun_OKButton,
            &QPushButton::setEnabled);
    connect(&setup_, &FirstRunSetup::helpMessageChanged, ui->firstRun_Helpmessage,
            &QLabel::setText);
    connect(ui->chooseFolderButton, &QPushButton::clicked, this,
            &FirstRunPanel::firstRun_selectFirstDiarySavePath);
    connect(ui->firstRun_OKButton, &QPushButton::clicked, this,
            &FirstRunPanel::firstRun_setupDiary);
    connect(ui->cancelButton, &QPushButton::clicked, this, &FirstRunPanel::firstRun_cancelAndQuit);
}

FirstRunPanel::~FirstRunPanel() = default;

QString FirstRunPanel::chooseFolderWithDialog(QWidget *parent, const QString &title,
                                              const QString &message)
{
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QDir::homePath());
    dialog.setWindowModality(Qt::WindowModal);
    // A file dialog has no place for a message of its own: the tool tip carries it.
    dialog.setToolTip(message);
    // Cancelling, or accepting with nothing selected, gives an empty string, which the caller
    // treats as no choice at all.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QLineEdit *FirstRunPanel::firstRun_DiaryName() const
{
    return ui->firstRun_DiaryName;
}
QLineEdit *FirstRunPanel::firstRun_DiarySavePath() const
{
    return ui->firstRun_DiarySavePath;
}
QPushButton *FirstRunPanel::firstRun_OKButton() const
{
    return ui->firstRun_OKButton;
}
QPushButton *FirstRunPanel::chooseFolderButton() const
{
    return ui->chooseFolderButton;
}
QPushButton *FirstRunPanel::cancelButton() const
{
    return ui->cancelButton;
}
QLabel *FirstRunPanel::firstRun_Helpmessage() const
{
    return ui->firstRun_Helpmessage;
}

void FirstRunPanel::firstRun_selectFirstDiarySavePath()
{
    // With no chooser, nothing is asked and nothing changes.
    const QString path =
        chooser_ ? chooser_(this, localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_TITLE"),
                            localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_MESSAGE"))
                 : QString();
    if (path.isEmpty())
        return;
    setup_.folderWasChosen(path);
    // The field shows the folder as the setup kept it, not the raw choice, written with the
    // platform's separators.
    ui->firstRun_DiarySavePath->setText(QDir::toNativeSeparators(setup_.chosenFolder()));
}

void FirstRunPanel::firstRun_setupDiary()
{
    // A failed setup leaves the dialog open; the help line shows whatever message the setup sends.
    if (setup_.firstRun_setupDiary())
        accept();
}

void FirstRunPanel::firstRun_cancelAndQuit()
{
    // Cancel only rejects the dialog; whoever ran it decides what follows.
    reject();
}
