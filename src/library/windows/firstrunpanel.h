#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class FirstRunPanel;
}
class FirstRunSetup;
class QLabel;
class QLineEdit;
class QPushButton;

// The panel that asks for the first notebook when there is none: a name and a
// folder. It shows and forwards; FirstRunSetup decides.
class FirstRunPanel : public QDialog
{
    Q_OBJECT

public:
    // Asks the user for one folder; answers its path, or an empty string when the
    // user cancelled. Tests put their own answer in place of the dialog.
    using FolderChooser =
        std::function<QString(QWidget *parent, const QString &title, const QString &message)>;

    FirstRunPanel(FirstRunSetup &setup, QWidget *parent = nullptr);
    ~FirstRunPanel() override;

    // A directories-only file dialog, modal to `parent`.
    static QString chooseFolderWithDialog(QWidget *parent, const QString &title,
                                          const QString &message);
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

    QLineEdit *nameField() const;
    QLineEdit *folderField() const;
    QPushButton *okButton() const;
    QPushButton *chooseFolderButton() const;
    QPushButton *cancelButton() const;
    QLabel *helpMessageLabel() const;

public Q_SLOTS:
    void chooseFolder();
    void createNotebook();
    void cancelAndQuit();

private:
    void leadTheKeys();

    std::unique_ptr<Ui::FirstRunPanel> ui;
    FirstRunSetup &setup_;
    FolderChooser chooser_;
};
