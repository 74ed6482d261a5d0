#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// Menu commands without a fixed receiver. An action is a method name; it goes to
// the first object along the chain that has an invokable method of that name
// taking the sender (`name(QObject*)`) or nothing (`name()`): the focused widget,
// its parents up to its window, each followed by its responders (the parts that
// answer commands of their own, in the order they were added), the window's
// delegate (the controller the window forwards to), then the application delegate.
// With no focused widget the chain starts at the active window.
class ResponderChain
{
public:
    // Delivers `action` to the first responder that implements it; false when none
    // does (nothing happens then).
    static bool sendAction(const char *action, QObject *sender);
    // The object that would receive `action` now; null when none.
    static QObject *targetForAction(const char *action);
    // The same for `action` sent by `item`: while the focus is nowhere or in a pop-up,
    // the chain of the window the item's menu was opened from.
    static QObject *targetForAction(const char *action, const QObject *item);
    // Whether `object` itself implements `action`.
    static bool respondsToAction(const QObject *object, const char *action);
    // Whether a menu item sending `action` can do anything now: some responder takes
    // the action, and, when that responder has an invokable
    // `bool validateAction(const QByteArray &action, QObject *item)`, it agrees.
    static bool validateAction(const char *action, QObject *item);

    // Adds `responder` to the objects asked right after `window` itself; it leaves the
    // chain when it is destroyed. Any widget on the chain may have responders: an
    // editor's commands are asked only while the focus is in that editor.
    static void addWindowResponder(QWidget *window, QObject *responder);
    static QList<QObject *> windowResponders(const QWidget *window);
    // The controller `window` forwards actions to (null removes it).
    static void setWindowDelegate(QWidget *window, QObject *delegate);
    static QObject *windowDelegate(const QWidget *window);
    // The last link of every chain.
    static void setApplicationDelegate(QObject *delegate);
    static QObject *applicationDelegate();

    // A menu item that sends `action` with itself as the sender, carrying `tag`.
    static QAction *makeAction(const QString &title, const char *action, QObject *parent,
                               int tag = 0);
    // While a menu is open, each of its items made by makeAction is enabled only when
    // some responder would take its action now (validateAction), so that commands nothing can carry
    // out show greyed. Closing the menu enables them again, so that their shortcuts
    // are looked up afresh when pressed. Installed once on the application.
    static void installMenuValidation();
    // Enables or disables the menu's responder items as above.
    static void validateMenuItems(QMenu *menu);

    // The number a menu item carries, by which receivers tell items apart.
    static void setTag(QObject *item, int tag);
    static int tag(const QObject *item);
};
