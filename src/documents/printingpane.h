#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;

namespace Ui {
class PrintingPane;
}

// The print preferences pane, the form "printer_preferences_shared.ui": whether a
// printout uses the editor's typography or its own, and that own typography.
class PrintingPane : public QObject
{
    Q_OBJECT

public:
    // The titles the size pop-up offers.
    static QStringList fontSizeTitles();

    explicit PrintingPane(QObject *parent = nullptr);
    ~PrintingPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }

    // The form's controls.
    struct Outlets
    {
        QCheckBox *checkbox_Printer_UseDefaultTextfieldSettings = nullptr;
        QCheckBox *checkbox_Printer_UseCustomSettings = nullptr;
        QComboBox *popupButton_Printing_FontType = nullptr;
        QComboBox *popupButton_Printing_FontSize = nullptr;
        QComboBox *popupButton_Printing_LineHeight = nullptr;
        QComboBox *popupButton_Printing_ParaHeight = nullptr;
        QComboBox *popupButton_Printing_ParaIndention = nullptr;
    };
    // For tests only: the pane's controls.
    const Outlets &outletsForTesting() const { return outlets_; }

public Q_SLOTS:
    // Either check box: switches between the editor's and the print typography.
    void printer_ModeSelection();
    // Any of the five pop-ups: stores what all five show.
    void storePrintChoices();

private:
    void setUp();

    std::unique_ptr<Ui::PrintingPane> form_;
    Outlets outlets_;
    QPointer<QWidget> preferenceView_;
    // The item shown for a family the system lacks (the one printed instead) until
    // the user picks a family; -1 otherwise. Meanwhile the pop-up stores nothing: the
    // user's choice stays for when the family is installed.
    int standInFamily_ = -1;
};
