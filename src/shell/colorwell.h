#pragma once

#include <QColor>
#include <QPushButton>

// A button showing a colour; clicking it asks for another in the colour dialog.
class ColorWell : public QPushButton
{
    Q_OBJECT

public:
    explicit ColorWell(QWidget *parent = nullptr);

    QColor color() const { return color_; }
    // Shows `color` without telling anyone.
    void setColor(const QColor &color);
    // The user's choice: shows it and emits colorChosen.
    void chooseColor(const QColor &color);

Q_SIGNALS:
    void colorChosen(const QColor &color);

private:
    void openDialog();

    QColor color_;
};
