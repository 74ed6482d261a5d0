/*
 * Routes named actions to the first object along a focus-based chain that has a matching invokable
 * method, found through Qt's meta-object system. Window responders and delegates are kept as
 * dynamic properties on the widget, holding QPointer values, so destroyed objects drop out by
 * themselves; the application delegate lives in one function-local static. walkChain is the single
 * traversal behind targetForAction, sendAction and validateAction. Items built by makeAction carry
 * their action name in a property, which lets the application-wide event filter from
 * installMenuValidation re-validate them whenever a menu shows.
 */
#include "editor/responderchain.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QWidget>

namespace {
constexpr char windowDelegateProperty[] = "lorewick_windowDelegate";
constexpr char windowRespondersProperty[] = "lorewick_windowResponders";
constexpr char tagProperty[] = "lorewick_tag";
constexpr char actionProperty[] = "lorewick_responderAction";

// A function-local static exists from its first use; QPointer turns null when the delegate is
// destroyed, so a dead delegate is never visited.
QPointer<QObject> &applicationDelegateSlot()
{
    static QPointer<QObject> delegate;
    return delegate;
}

// -1 when the object has no such method; `withSender` says which form it has.
int methodIndex(const QObject *object, const char *action, bool *withSender)
{
    const QMetaObject *meta = object->metaObject();
    const QByteArray name(action);
    // The sender form is tried first, so an object with both name(QObject*) and name() receives
    // the sender variant; normalizedSignature makes the text match how moc records signatures.
    int index = meta->indexOfMethod(QMetaObject::normalizedSignature(name + "(QObject*)"));
    if (index >= 0) {
        *withSender = true;
        return index;
    }
    *withSender = false;
    return meta->indexOfMethod(QMetaObject::normalizedSignature(name + "()"));
}

bool isPopup(const QWidget *widget)
{
    // Tests the top-level window's type, so any widget inside a pop-up menu counts as part of the
    // pop-up.
    return widget && widget->window()->windowType() == Qt::Popup;
}

// The window a menu, or an item of one, was opened from: up its parents (a submenu's
// is its menu, a menu bar menu's is the bar) to the first widget that is no pop-up.
QWidget *windowOpeningMenu(const QObject *object)
{
    // Non-widget objects such as a QAction are skipped, so an item is traced through its parent
    // menu to the first window that is not a pop-up.
    for (; object; object = object->parent()) {
        if (!object->isWidgetType())
            continue;
        const auto *widget = static_cast<const QWidget *>(object);
        if (!isPopup(widget))
            return widget->window();
    }
    return nullptr;
}

// Where the chain starts: the focused widget, else the active window. While a menu
// is open, and until the desktop gives the window back its activation after the menu
// closed, a window manager may count the menu's pop-up as the active window and no
// widget as focused: the chain is then the one of the window the menu belongs to,
// from the widget that had the focus there.
QWidget *chainStart(const QObject *item)
{
    QWidget *start = QApplication::focusWidget();
    if (!start)
        start = QApplication::activeWindow();
    // A start inside a menu window cannot lead to a useful chain, so the window the menu came from
    // is looked for instead.
    if (start && !qobject_cast<QMenu *>(start->window()))
        return start;
    QWidget *window = windowOpeningMenu(item);
    // With no item, or one whose parents reach no window, the open pop-up's own parents are tried;
    // a null pop-up simply yields null.
    if (!window)
        window = windowOpeningMenu(QApplication::activePopupWidget());
    // If nothing leads to a window, the original start is kept; when it is null the walk only asks
    // the application delegate.
    if (!window)
        return start;
    return window->focusWidget() ? window->focusWidget() : window;
}

template <typename Visit> QObject *walkChain(const QObject *item, Visit visit)
{
    QWidget *start = chainStart(item);
    QWidget *window = nullptr;
    // Each widget is asked before its own responders, and the climb stops at the first window, so
    // a dialog's owner and its parents are never asked.
    for (QWidget *widget = start; widget; widget = widget->parentWidget()) {
        if (visit(widget))
            return widget;
        for (QObject *responder : ResponderChain::windowResponders(widget)) {
            if (visit(responder))
                return responder;
        }
        if (widget->isWindow()) {
            window = widget;
            break;
        }
    }
    // Set only when the climb reached a window; its delegate comes after every widget and
    // responder below it.
    if (window) {
        if (QObject *delegate = ResponderChain::windowDelegate(window); delegate && visit(delegate))
            return delegate;
    }
    // The application delegate closes every chain, including one that has no start widget.
    if (QObject *delegate = applicationDelegateSlot().data(); delegate && visit(delegate))
        return delegate;
    return nullptr;
}
} // namespace

bool ResponderChain::respondsToAction(const QObject *object, const char *action)
{
    bool withSender = false;
    // A null object never responds, so callers may pass unchecked pointers.
    return object && methodIndex(object, action, &withSender) >= 0;
}

QObject *ResponderChain::targetForAction(const char *action)
{
    return targetForAction(action, nullptr);
}

QObject *ResponderChain::targetForAction(const char *action, const QObject *item)
{
    // The visitor stops the walk at the first object that has either method form.
    return walkChain(item, [&](QObject *object) { return respondsToAction(object, action); });
}

bool ResponderChain::sendAction(const char *action, QObject *sender)
{
    QObject *target = targetForAction(action, sender);
    if (!target)
        return false;
    bool withSender = false;
    // The index is looked up again on the target to learn which form it has; it is not -1 here
    // because the target was chosen for having one.
    const QMetaMethod method =
        target->metaObject()->method(methodIndex(target, action, &withSender));
    // DirectConnection runs the method at once on this thread; what is returned is whether the
    // invocation itself succeeded.
    return withSender ? method.invoke(target, Qt::DirectConnection, Q_ARG(QObject *, sender))
                      : method.invoke(target, Qt::DirectConnection);
}

void ResponderChain::setWindowDelegate(QWidget *window, QObject *delegate)
{
    // Storing a QPointer lets windowDelegate read null once the delegate is destroyed; a null
    // delegate stores a null pointer, which removes it.
    if (window)
        window->setProperty(windowDelegateProperty,
                            QVariant::fromValue(QPointer<QObject>(delegate)));
}

void ResponderChain::addWindowResponder(QWidget *window, QObject *responder)
{
    if (!window || !responder)
        return;
    // The property holds a copy, so the list is read, appended to and written back; adding the
    // same responder twice lists it twice.
    QVariantList responders = window->property(windowRespondersProperty).toList();
    responders.append(QVariant::fromValue(QPointer<QObject>(responder)));
    window->setProperty(windowRespondersProperty, responders);
}

QList<QObject *> ResponderChain::windowResponders(const QWidget *window)
{
    QList<QObject *> responders;
    if (!window)
        return responders;
    for (const QVariant &value : window->property(windowRespondersProperty).toList()) {
        // Entries whose object was destroyed read as null and are skipped, though they stay in the
        // stored list.
        if (QObject *responder = value.value<QPointer<QObject>>().data())
            responders.append(responder);
    }
    return responders;
}

QObject *ResponderChain::windowDelegate(const QWidget *window)
{
    if (!window)
        return nullptr;
    return window->property(windowDelegateProperty).value<QPointer<QObject>>().data();
}

void ResponderChain::setApplicationDelegate(QObject *delegate)
{
    applicationDelegateSlot() = delegate;
}

QObject *ResponderChain::applicationDelegate()
{
    return applicationDelegateSlot().data();
}

QAction *ResponderChain::makeAction(const QString &title, const char *action, QObject *parent,
                                    int tag)
{
    auto *item = new QAction(title, parent);
    // Tag 0 is not stored, and tag() reads a missing property as 0, so the two cases look alike.
    if (tag != 0)
        setTag(item, tag);
    const QByteArray name(action);
    // The name is copied into a QByteArray held by the property and the lambda, since the caller's
    // char pointer need not outlive this call.
    item->setProperty(actionProperty, name);
    // The item is the connection's context, so the connection ends with it; passing itself as
    // sender lets targets read its tag.
    QObject::connect(item, &QAction::triggered, item,
                     [item, name] { sendAction(name.constData(), item); });
    return item;
}

void ResponderChain::setTag(QObject *item, int tag)
{
    if (item)
        item->setProperty(tagProperty, tag);
}

int ResponderChain::tag(const QObject *item)
{
    return item ? item->property(tagProperty).toInt() : 0;
}

bool ResponderChain::validateAction(const char *action, QObject *item)
{
    QObject *target = targetForAction(action, item);
    if (!target)
        return false;
    const QMetaObject *meta = target->metaObject();
    // The responder's hook is optional: without an invokable validateAction(QByteArray,QObject*),
    // any taker means the item is enabled.
    const int index = meta->indexOfMethod("validateAction(QByteArray,QObject*)");
    if (index < 0)
        return true;
    bool valid = true;
    // If the invocation fails, valid keeps its initial true.
    meta->method(index).invoke(target, Qt::DirectConnection, Q_RETURN_ARG(bool, valid),
                               Q_ARG(QByteArray, QByteArray(action)), Q_ARG(QObject *, item));
    return valid;
}

void ResponderChain::validateMenuItems(QMenu *menu)
{
    if (!menu)
        return;
    // Only items carrying an action name, that is items from makeAction, are touched; other items
    // keep their state.
    for (QAction *item : menu->actions()) {
        const QByteArray name = item->property(actionProperty).toByteArray();
        if (!name.isEmpty())
            item->setEnabled(validateAction(name.constData(), item));
    }
}

namespace {
class MenuValidator : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees every event of every object, so anything
        // but Show and Hide is dismissed first.
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu)
            return false;
        if (event->type() == QEvent::Show) {
            ResponderChain::validateMenuItems(menu);
        } else {
            // On Hide the items are re-enabled so a greyed item's shortcut can trigger again and
            // sendAction decides when it is pressed.
            for (QAction *item : menu->actions())
                if (!item->property(actionProperty).toByteArray().isEmpty())
                    item->setEnabled(true);
        }
        // Returning false lets the menu go on handling the event normally.
        return false;
    }
};
} // namespace

void ResponderChain::installMenuValidation()
{
    QCoreApplication *application = QCoreApplication::instance();
    // The static QPointer makes repeated calls do nothing while the filter lives; parenting it to
    // the application ties its lifetime to it.
    static QPointer<QObject> installed;
    if (!application || installed)
        return;
    installed = new MenuValidator(application);
    application->installEventFilter(installed);
}
