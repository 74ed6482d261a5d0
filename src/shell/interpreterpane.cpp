/*
 * Puts InterpreterPaneModel on a form: four radio buttons choose the markup engine, and there are
 * a binary path field, a message, and buttons to choose a binary and to show help. Clicks go to
 * the model; the model's changed signal runs refresh, which copies the model's state back onto the
 * controls with their signals blocked, so the copy is never taken for another click. The binary is
 * picked through chooser_, a window-modal file dialog by default. Texts come from the
 * "MarkupInterpreter" strings table.
 */
#include "shell/interpreterpane.h"

#include "platform/stringstable.h"

#include "ui_interpreterpane.h"

#include <QFileDialog>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {
const QString formTable = QStringLiteral("MarkupInterpreter");

// Offers only existing files; cancelling or choosing nothing returns an empty string, which
// selectPHPBinary ignores.
QString openPanel(QWidget *parent, const QString &startFolder)
{
    QFileDialog panel(parent, StringsTable::text(formTable, QStringLiteral("panel_title")),
                      startFolder);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setWindowModality(Qt::WindowModal);
    // exec blocks until the dialog closes.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    // ExistingFile mode allows one file, so the first is the choice.
    return panel.selectedFiles().constFirst();
}
} // namespace

InterpreterPane::InterpreterPane(QObject *parent)
    : QObject(parent), form_(std::make_unique<Ui::InterpreterPane>()), chooser_(openPanel)
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    outlets_ = {form_->pathToPHPBinary,
                form_->checkbox_useCustomPHP,
                form_->textfield_customPHPMessage,
                form_->checkbox_useCompiled,
                form_->checkbox_useStandard,
                form_->checkbox_useBuiltin,
                form_->button_selectPHPBinary,
                form_->button_showPHPInterpreterHelp};
    setUp();
}

InterpreterPane::~InterpreterPane()
{
    delete preferenceView_.data();
}

void InterpreterPane::setUp()
{
    const Ui::InterpreterPane &ui = *form_;
    ui.label_introduction->setText(StringsTable::text(formTable, QStringLiteral("introduction")));
    ui.checkbox_useBuiltin->setText(
        StringsTable::text(formTable, QStringLiteral("checkbox_useBuiltin")));
    ui.checkbox_useStandard->setText(
        StringsTable::text(formTable, QStringLiteral("checkbox_useStandard")));
    ui.checkbox_useCompiled->setText(
        StringsTable::text(formTable, QStringLiteral("checkbox_useCompiled")));
    ui.checkbox_useCustomPHP->setText(
        StringsTable::text(formTable, QStringLiteral("checkbox_useCustomPHP")));
    ui.button_selectPHPBinary->setText(
        StringsTable::text(formTable, QStringLiteral("button_choose")));
    ui.button_showPHPInterpreterHelp->setText(
        StringsTable::text(formTable, QStringLiteral("button_help")));

    using Box = InterpreterPaneModel::Box;
    // Each radio button paired with the model's box it stands for; refresh repeats the same table.
    const std::pair<QRadioButton *, Box> boxes[] = {{ui.checkbox_useCustomPHP, Box::Custom},
                                                    {ui.checkbox_useCompiled, Box::Compiled},
                                                    {ui.checkbox_useStandard, Box::Standard},
                                                    {ui.checkbox_useBuiltin, Box::Builtin}};
    for (const auto &[checkbox, box] : boxes) {
        // The box is copied into the lambda, so each button reports its own box. clicked comes
        // from user clicks, not setChecked.
        connect(checkbox, &QRadioButton::clicked, this,
                [this, box = box](bool on) { model_.clickBox(box, on); });
    }
    connect(ui.button_selectPHPBinary, &QPushButton::clicked, this,
            &InterpreterPane::selectPHPBinary);
    connect(ui.button_showPHPInterpreterHelp, &QPushButton::clicked, this,
            &InterpreterPane::showPHPInterpreterHelp);
    // Connected before model_.setUp(), so changes the model announces while setting up reach
    // refresh.
    connect(&model_, &InterpreterPaneModel::changed, this, &InterpreterPane::refresh);

    // Only the Standard button's visibility depends on the model; refresh still sets its state.
    ui.checkbox_useStandard->setVisible(model_.isStandardBoxVisible());
    model_.setUp();
    // Refreshes explicitly, in case setUp announced nothing.
    refresh();
}

void InterpreterPane::refresh()
{
    const Ui::InterpreterPane &ui = *form_;
    using Box = InterpreterPaneModel::Box;
    const std::pair<QRadioButton *, Box> boxes[] = {{ui.checkbox_useCustomPHP, Box::Custom},
                                                    {ui.checkbox_useCompiled, Box::Compiled},
                                                    {ui.checkbox_useStandard, Box::Standard},
                                                    {ui.checkbox_useBuiltin, Box::Builtin}};
    // One engine is chosen at a time: the chosen button first, which releases the
    // others of its group (a group's checked button cannot simply be unchecked).
    for (const auto &[button, box] : boxes) {
        if (model_.isBoxOn(box)) {
            // Blocked, so the change sends out no signal.
            const QSignalBlocker blocker(button);
            button->setChecked(true);
        }
    }
    for (const auto &[button, box] : boxes) {
        const QSignalBlocker blocker(button);
        // The second pass clears every button whose box is off, including the hidden Standard one.
        if (!model_.isBoxOn(box))
            button->setChecked(false);
    }
    ui.pathToPHPBinary->setText(model_.pathToPHPBinary());
    ui.textfield_customPHPMessage->setText(model_.messageText());
}

void InterpreterPane::selectPHPBinary()
{
    // The dialog starts in the folder the model chooses.
    const QString chosen = chooser_(preferenceView_, model_.chooserStartFolder());
    if (!chosen.isEmpty())
        model_.selectPHPBinary(chosen);
}

void InterpreterPane::showPHPInterpreterHelp()
{
    // Forwards to the model.
    model_.showPHPInterpreterHelp();
}
