#pragma once

#include "markup/window/interpreterpanemodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QRadioButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class InterpreterPane;
}

// The preferences pane of the conversion engine: the form "markupinterpreter.ui"
// over a InterpreterPaneModel. The preferences window embeds preferenceView().
class InterpreterPane : public QObject
{
    Q_OBJECT

public:
    explicit InterpreterPane(QObject *parent = nullptr);
    ~InterpreterPane() override;

    // The pane's view. Whoever embeds it may own it; otherwise the pane deletes it.
    QWidget *preferenceView() const { return preferenceView_; }
    InterpreterPaneModel &model() { return model_; }

    // The form's controls.
    struct Outlets
    {
        QLineEdit *pathToPHPBinary = nullptr;
        QRadioButton *checkbox_useCustomPHP = nullptr;
        QLabel *textfield_customPHPMessage = nullptr;
        QRadioButton *checkbox_useCompiled = nullptr;
        QRadioButton *checkbox_useStandard = nullptr;
        QRadioButton *checkbox_useBuiltin = nullptr;
        QPushButton *button_selectPHPBinary = nullptr;
        QPushButton *button_showPHPInterpreterHelp = nullptr;
    };
    // For tests only: the pane's controls.
    const Outlets &outletsForTesting() const { return outlets_; }

    // Asks for the interpreter file; returns the chosen path or a null string. The
    // default is a window-modal open panel for one existing file.
    using FileChooser = std::function<QString(QWidget *parent, const QString &startFolder)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

public Q_SLOTS:
    void selectPHPBinary();
    void showPHPInterpreterHelp();

private:
    void setUp();
    void refresh();

    InterpreterPaneModel model_;
    std::unique_ptr<Ui::InterpreterPane> form_;
    Outlets outlets_;
    QPointer<QWidget> preferenceView_;
    FileChooser chooser_;
};
