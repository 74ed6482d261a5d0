#include "library/windows/firstrunpanel.h"

#include "library/notebooks/firstrunsetup.h"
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
    ui->nameField->setPlaceholderText(panelText("NAME_PLACEHOLDER"));
    ui->folderLabel->setText(panelText("FOLDER_LABEL"));
    ui->folderField->setPlaceholderText(panelText("FOLDER_PLACEHOLDER"));
    ui->chooseFolderButton->setText(panelText("CHOOSE_FOLDER"));
    ui->cancelButton->setText(panelText("CANCEL"));
    ui->okButton->setText(panelText("OK"));
    ui->helpMessageLabel->clear();

    ui->nameField->setText(setup_.notebookName());
    ui->okButton->setEnabled(setup_.okButtonEnabled());
    connect(ui->nameField, &QLineEdit::textChanged, &setup_,
            &FirstRunSetup::setFirstRunNotebookName);
    connect(&setup_, &FirstRunSetup::okButtonEnabledChanged, this, [this](bool enabled) {
        ui->okButton->setEnabled(enabled);
        leadTheKeys();
    });
    connect(&setup_, &FirstRunSetup::helpMessageChanged, ui->helpMessageLabel, &QLabel::setText);
    connect(ui->chooseFolderButton, &QPushButton::clicked, this, &FirstRunPanel::chooseFolder);
    connect(ui->okButton, &QPushButton::clicked, this, &FirstRunPanel::createNotebook);
    connect(ui->cancelButton, &QPushButton::clicked, this, &FirstRunPanel::cancelAndQuit);
    // The keys lead through the set-up to creating the notebook; quitting comes last.
    setTabOrder(ui->nameField, ui->chooseFolderButton);
    setTabOrder(ui->chooseFolderButton, ui->okButton);
    setTabOrder(ui->okButton, ui->cancelButton);
    // The chosen folder, which nothing types into, is the stop before the keys come
    // round to the name again: Tab, Tab and a key from the name never type over it.
    setTabOrder(ui->cancelButton, ui->folderField);
    leadTheKeys();
    ui->nameField->setFocus(Qt::OtherFocusReason);
}

void FirstRunPanel::leadTheKeys()
{
    // Return goes to the step that is next: choosing the folder until there is one,
    // then creating the notebook.
    const bool folderChosen = !setup_.chosenFolder().isEmpty();
    ui->chooseFolderButton->setDefault(!folderChosen);
    ui->okButton->setDefault(folderChosen);
    // Quit is no stop on the way through the panel: Tab reaches it only after Create
    // Notebook, and while that cannot be pressed, not at all (Escape still quits).
    ui->cancelButton->setFocusPolicy(ui->okButton->isEnabled() ? Qt::StrongFocus : Qt::ClickFocus);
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QLineEdit *FirstRunPanel::nameField() const
{
    return ui->nameField;
}
QLineEdit *FirstRunPanel::folderField() const
{
    return ui->folderField;
}
QPushButton *FirstRunPanel::okButton() const
{
    return ui->okButton;
}
QPushButton *FirstRunPanel::chooseFolderButton() const
{
    return ui->chooseFolderButton;
}
QPushButton *FirstRunPanel::cancelButton() const
{
    return ui->cancelButton;
}
QLabel *FirstRunPanel::helpMessageLabel() const
{
    return ui->helpMessageLabel;
}

void FirstRunPanel::chooseFolder()
{
    const QString path =
        chooser_ ? chooser_(this, localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_TITLE"),
                            localized("PREFERENCES_SELECT_DIARY_SAVEDESTIONATION_MESSAGE"))
                 : QString();
    if (path.isEmpty())
        return;
    setup_.folderWasChosen(path);
    ui->folderField->setText(QDir::toNativeSeparators(setup_.chosenFolder()));
    leadTheKeys();
    // Chosen: the next step is creating the notebook.
    if (ui->okButton->isEnabled())
        ui->okButton->setFocus(Qt::OtherFocusReason);
}

void FirstRunPanel::createNotebook()
{
    if (setup_.createNotebook())
        accept();
}

void FirstRunPanel::cancelAndQuit()
{
    reject();
}
