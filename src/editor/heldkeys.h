#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QEvent;
class QKeyEvent;
class QWidget;

// Holds the keys typed into a view while the text they are meant for is not there
// yet (a note still being read or put into the view's document), and types them
// into the view once it is, in the order typed. A key that moves nothing of the
// text (a shortcut of the window: closing it, quitting) goes on as usual, unless a
// key is held before it: then it waits too, to keep the order.
class HeldKeys : public QObject
{
    Q_OBJECT

public:
    // Watches the keys typed into `view`.
    explicit HeldKeys(QWidget *view);
    ~HeldKeys() override;

    // From now on keys are held; false types the held keys into the view now.
    void setHolding(bool holding);
    bool isHolding() const { return holding_; }
    bool holdsKeys() const { return !held_.empty(); }

    // Whether the key changes the text (typing, Return, Tab, deleting, pasting,
    // cutting, Undo and Redo).
    static bool editsText(const QKeyEvent *key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> view_;
    bool holding_ = false;
    std::vector<std::unique_ptr<QEvent>> held_;
};
