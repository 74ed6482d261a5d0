#include "platform/window/clipboardkeeper.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QShortcut>
#include <QWidget>

namespace {

int indexOf(Pasteboard::Board board)
{
    return board == Pasteboard::Board::Clipboard ? 0 : 1;
}

} // namespace

ClipboardKeeper &ClipboardKeeper::instance()
{
    static ClipboardKeeper *keeper = new ClipboardKeeper;
    return *keeper;
}

ClipboardKeeper::ClipboardKeeper()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            boardChanged(Pasteboard::Board::Clipboard);
        else if (mode == QClipboard::Selection)
            boardChanged(Pasteboard::Board::Selection);
    });
    // Every event of the GUI thread passes here before it is handled: the last one
    // seen is the one whose handling writes, if any does.
    qApp->installEventFilter(this);
    // Work the event loop does outside any event (a source of its own) is no input.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                [this] { inUsersInput_ = false; });
}

void ClipboardKeeper::keepAgainst(QWidget *view)
{
    if (!view)
        return;
    const bool wasKeeping = isKeeping();
    views_.removeAll(QPointer<QWidget>());
    views_.append(QPointer<QWidget>(view));
    if (wasKeeping)
        return;
    // What the boards hold now is what the user has: changes made while nothing
    // was kept against were not read.
    for (Pasteboard::Board board : {Pasteboard::Board::Clipboard, Pasteboard::Board::Selection}) {
        if (!held_[indexOf(board)].known)
            readNow(board, false);
    }
}

bool ClipboardKeeper::isKeeping() const
{
    for (const QPointer<QWidget> &view : views_) {
        if (view)
            return true;
    }
    return false;
}

bool ClipboardKeeper::othersShareTheBoards()
{
    // A desktop's board belongs to one program at a time; a platform without a
    // desktop keeps it in this process.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ClipboardKeeper::readNow(Pasteboard::Board board, bool everyType)
{
    Held &held = held_[indexOf(board)];
    held.contents = Pasteboard::readDesktop(board, everyType);
    held.known = true;
}

void ClipboardKeeper::boardChanged(Pasteboard::Board board)
{
    if (takingBack_)
        return;
    Held &held = held_[indexOf(board)];
    QClipboard *clipboard = QGuiApplication::clipboard();
    const bool writtenHere = !othersShareTheBoards() ||
                             (board == Pasteboard::Board::Clipboard ? clipboard->ownsClipboard()
                                                                    : clipboard->ownsSelection());
    const bool keeping = isKeeping();
    if (!writtenHere) {
        // Another program's: read while it is there to read (a page's write would
        // take it away); otherwise read when keeping starts.
        if (keeping)
            readNow(board, false);
        else
            held.known = false;
        return;
    }
    if (!keeping || Pasteboard::isWritingTheDesktop() || inUsersInput_) {
        // The program's own (ours to read at once, in this process).
        readNow(board, true);
        return;
    }
    // Written here, but not by the program: the web engine did it for a page.
    takingBack_ = true;
    ++takenBack_;
    Pasteboard::writeDesktop(board, held.known ? held.contents : Pasteboard::Contents());
    takingBack_ = false;
}

bool ClipboardKeeper::isInsideAView(const QWidget *widget) const
{
    for (const QPointer<QWidget> &view : views_) {
        if (view && (view == widget || view->isAncestorOf(widget)))
            return true;
    }
    return false;
}

bool ClipboardKeeper::isTheUsersInputToTheProgram(QObject *receiver, const QEvent *event) const
{
    switch (event->type()) {
    case QEvent::Shortcut:
        // A menu item's or a shortcut's key: what it runs is the program's.
        return qobject_cast<QAction *>(receiver) || qobject_cast<QShortcut *>(receiver);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::InputMethod:
    case QEvent::ContextMenu: {
        // A widget handles it; the page's widgets pass it on to the engine, which
        // handles it later, in a task of its own.
        const auto *widget = qobject_cast<const QWidget *>(receiver);
        return widget && !isInsideAView(widget);
    }
    default:
        return false;
    }
}

bool ClipboardKeeper::beginsWorkOfItsOwn(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Timer:
    case QEvent::ZeroTimerEvent:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        return true;
    default:
        // The web engine runs its tasks in events of its own types.
        return event->type() >= QEvent::User;
    }
}

bool ClipboardKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // An event sent while the user's input is handled is part of that handling: the
    // editor writes the X selection after it asked the input method about its caret.
    if (isTheUsersInputToTheProgram(watched, event))
        inUsersInput_ = true;
    else if (beginsWorkOfItsOwn(event))
        inUsersInput_ = false;
    return QObject::eventFilter(watched, event);
}
