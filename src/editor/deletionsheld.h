#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

// While the window's events run inside a call that is not done yet (the pieces of a
// long edit going in, the replacements of a Replace All being found), a deletion
// asked for meanwhile (a window closed by what ran) of `object` or of an object it
// is in waits until this goes: made at once, it would pull `object` from under the
// calls still running on it.
class DeletionsHeld : public QObject
{
public:
    explicit DeletionsHeld(QObject *object) : object_(object)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DeletionsHeld() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        // Qt takes no second deleteLater() for one already asked for: each deletion
        // is posted as a call of its own.
        for (const QPointer<QObject> &object : std::as_const(held_)) {
            if (object)
                QMetaObject::invokeMethod(
                    object.data(), [object] { delete object.data(); }, Qt::QueuedConnection);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        for (QObject *around = object_; around; around = around->parent()) {
            if (around == watched) {
                held_.append(watched);
                return true;
            }
        }
        return false;
    }

private:
    QObject *object_;
    QList<QPointer<QObject>> held_;
};
