#include "platform/window/closekeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

CloseKeys *CloseKeys::install(QWidget *window, Kind kind)
{
    return window ? new CloseKeys(window, kind) : nullptr;
}

CloseKeys::CloseKeys(QWidget *window, Kind kind) : QObject(window), window_(window), kind_(kind)
{
    auto *close = new QShortcut(QKeySequence::Close, window);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, window, &QWidget::close);
    if (kind_ == Kind::Panel)
        window->installEventFilter(this);
}

bool CloseKeys::eventFilter(QObject *watched, QEvent *event)
{
    // A key press reaches the window itself only when every widget it passed on the
    // way up from the focus ignored it.
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            window_->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
