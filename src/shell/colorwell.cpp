/*
 * A push button that shows its colour as a style-sheet background and opens the colour dialog when
 * clicked. The dialog's answer goes through chooseColor, which updates the button and emits
 * colorChosen.
 */
#include "shell/colorwell.h"

#include <QColorDialog>

ColorWell::ColorWell(QWidget *parent) : QPushButton(parent)
{
    setMinimumWidth(48);
    connect(this, &QPushButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor &color)
{
    color_ = color;
    // An invalid colour clears the style sheet, leaving the button's normal look. HexArgb keeps
    // the alpha, e.g. "#80ff0000" for half-transparent red.
    setStyleSheet(color.isValid()
                      ? QStringLiteral("background-color: %1;").arg(color.name(QColor::HexArgb))
                      : QString());
}

void ColorWell::chooseColor(const QColor &color)
{
    // getColor returns an invalid colour when the dialog is cancelled, so a cancel keeps the old
    // colour and emits nothing.
    if (!color.isValid())
        return;
    setColor(color);
    Q_EMIT colorChosen(color);
}

void ColorWell::openDialog()
{
    chooseColor(
        QColorDialog::getColor(color_, window(), QString(), QColorDialog::ShowAlphaChannel));
}
