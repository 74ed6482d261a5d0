#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;

namespace Ui {
class Printer_Preferences_Shared;
}

// The print preferences pane, the form "printer_preferences_shared.ui": whether a
// printout uses the editor's typography or its own, and that own typography.
class Printer_Preferences_Shared : public QObject
{
    Q_OBJECT

public:
    // The titles the size pop-up offers.
    static QStringList fontSizeTitles();

    explicit Printer_Preferences_Shared(QObject *parent = nullptr);
    ~Printer_Preferences_Shared() override;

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
    const Outlets &outlets() const { return outlets_; }

public Q_SLOTS:
    // Either check box: switches between the editor's and the print typography.
    void printer_ModeSelection();
    // Any of the five pop-ups: stores what all five show.
    void printer_Changes();

private:
    void awakeFromNib();

    std::unique_ptr<Ui::Printer_Preferences_Shared> form_;
    Outlets outlets_;
    QPointer<QWidget> preferenceView_;
};
