/*
 * Installs itself as an event filter on one view and, while holding, swallows key presses that
 * edit text (and every key after the first held one) plus all input-method events, keeping clones
 * of them in held_. Accepting a held key's ShortcutOverride keeps a menu shortcut from taking the
 * key. setHolding(false) replays the clones into the view through sendEvent, in the order they
 * came; the filter lets them through because holding_ is already false by then.
 */
#include "editor/heldkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

HeldKeys::HeldKeys(QWidget *view) : QObject(view), view_(view)
{
    view->installEventFilter(this);
}

HeldKeys::~HeldKeys() = default;

bool HeldKeys::editsText(const QKeyEvent *event)
{
    static const QKeySequence::StandardKey edits[] = {QKeySequence::Paste,
                                                      QKeySequence::Cut,
                                                      QKeySequence::Undo,
                                                      QKeySequence::Redo,
                                                      QKeySequence::DeleteStartOfWord,
                                                      QKeySequence::DeleteEndOfWord,
                                                      QKeySequence::DeleteEndOfLine};
    for (const QKeySequence::StandardKey edit : edits) {
        if (event->matches(edit))
            return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    // Plain typing: the first character of the key's text is printable and was not typed with Ctrl
    // or Meta, so Ctrl+S stays a shortcut while Shift or Alt characters count as typing.
    return !event->text().isEmpty() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
           event->text().at(0).isPrint();
}

void HeldKeys::setHolding(bool holding)
{
    if (holding_ == holding)
        return;
    holding_ = holding;
    if (holding || !view_)
        return;
    // Typed in order; a key that makes the view wait again stays held with the rest.
    std::vector<std::unique_ptr<QEvent>> held = std::move(held_);
    held_.clear();
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (holding_ || !view_) {
            for (std::size_t j = i; j < held.size(); ++j)
                held_.push_back(std::move(held[j]));
            return;
        }
        QCoreApplication::sendEvent(view_, held[i].get());
    }
}

bool HeldKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_ || !holding_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A key that edits comes to the view (and waits), not to a menu's shortcut.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!held_.empty() || editsText(key)) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (held_.empty() && !editsText(key))
            return false;
        held_.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return true;
    }
    case QEvent::InputMethod:
        held_.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return true;
    default:
        return false;
    }
}
