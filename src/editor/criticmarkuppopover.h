#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPointer>

class QPushButton;

// The small CriticMarkup popover: a row of five buttons (tags 211 to 215, the
// highlight first) shown under the caret and worked from the keyboard. Left and
// Right move the selected button round the row, Return activates it, Esc closes the
// popover without inserting anything. A click activates a button too.
class CriticMarkupPopover : public QFrame
{
    Q_OBJECT

public:
    explicit CriticMarkupPopover(QWidget *parent = nullptr);

    // The buttons in their order.
    const QList<QPushButton *> &buttons() const { return buttons_; }
    void setSelectedButton(QAbstractButton *button);
    void selectPreviousButton();
    void selectNextButton();
    // Sends the selected button's click.
    void activateSelectedButton();

    // Shows the popover below `anchor` (global coordinates), kept on the screen,
    // with the first button selected.
    void popUp(const QRect &anchor);

    // ---- For tests only: nothing in the program calls these ----
    QAbstractButton *selectedButton() const { return selected_; }

Q_SIGNALS:
    // A button was clicked or activated; its tag says what to insert (-1: nothing).
    void buttonActivated(QAbstractButton *button);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QPushButton *> buttons_;
    QPointer<QAbstractButton> selected_;
};
