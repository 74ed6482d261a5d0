#pragma once

#include "shell/hotkeygrabber.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

// The hot key on an X11 display: a passive grab of the key on every root window,
// once for each state of Num Lock and Caps Lock, so that the combination works
// whatever those locks are. It acts when the key is released after a press of the
// whole combination (auto-repeat presses do nothing more).
//
// It listens on the application's own X connection (through the native event
// filter) when there is one, or on a connection of its own.
class X11HotKeyGrabber : public QObject, public HotKeyGrabber, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // On the application's display when the program runs on X11; null elsewhere.
    static std::unique_ptr<X11HotKeyGrabber> forApplication();
    ~X11HotKeyGrabber() override;

    bool grab(QKeyCombination combination) override;
    void release() override;
    // For tests only:
    bool isHolding() const override { return keycode_ != 0; }

    // The X key symbol of a Qt key; 0 for keys without one here.
    static std::uint32_t keysymForKey(Qt::Key key);
    // The X modifier mask of Qt modifiers (Shift, Control, Alt as Mod1, Meta/Super
    // as Mod4).
    static std::uint16_t maskForModifiers(Qt::KeyboardModifiers modifiers);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11HotKeyGrabber(xcb_connection_t *connection, bool owned);
    std::uint8_t keycodeForKeysym(std::uint32_t keysym) const;
    std::uint16_t numLockMask() const;
    // True when the event was ours.
    bool handle(void *event);
    void readOwnConnection();

    xcb_connection_t *connection_ = nullptr;
    bool owned_ = false;
    QList<std::uint32_t> roots_;
    std::uint8_t keycode_ = 0;
    std::uint16_t modifiers_ = 0;
    std::uint16_t lockMasks_ = 0;
    bool pressed_ = false;
};
