/*
 * Implements a global hot key on X11 through xcb passive key grabs. grab turns a Qt key into a
 * keysym, then into a keycode through the server's keyboard mapping, finds the Num Lock modifier
 * bit, and grabs the key on each root window under four lock combinations; release undoes the same
 * four from the stored keycode, modifiers and lock masks. Events reach handle either from Qt's
 * native event filter, when the grabber shares the application's connection, or from a socket
 * notifier that drains a connection the grabber owns. handle notes a matching press in pressed_
 * and queues trigger on the following release.
 */
#include "shell/x11hotkeygrabber.h"

#include "platform/log.h"

#include <QChar>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// The keysym looked for among the modifier keys to learn which modifier bit Num Lock sets.
constexpr std::uint32_t XK_Num_Lock = 0xff7f;

// A copy of the server's keycode-to-keysym table: rows of perKeycode symbols, the first row
// belonging to minKeycode.
struct KeyboardMapping
{
    std::uint8_t minKeycode = 0;
    int perKeycode = 0;
    QList<std::uint32_t> keysyms;

    // Lookups outside the table give 0 instead of reading past the list, including a keycode below
    // minKeycode, whose index comes out negative. Example: minKeycode 8, perKeycode 4, keycode 10,
    // level 1 gives index (10 - 8) * 4 + 1 = 9.
    std::uint32_t at(std::uint8_t keycode, int level) const
    {
        const qsizetype index = qsizetype(keycode - minKeycode) * perKeycode + level;
        return index >= 0 && index < keysyms.size() ? keysyms.at(index) : 0;
    }
};

// Asks for the whole keycode range in one request and copies the symbols out, so the reply can be
// freed here. A failed request leaves perKeycode at 0, which makes keycodeForKeysym return 0 and
// the level loop in numLockMask run no rounds.
KeyboardMapping keyboardMapping(xcb_connection_t *connection)
{
    KeyboardMapping mapping;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    mapping.minKeycode = setup->min_keycode;
    // The range is inclusive: min 8 and max 255 give 248 keycodes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)),
        nullptr);
    if (!reply)
        return mapping;
    mapping.perKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    mapping.keysyms.reserve(length);
    for (int i = 0; i < length; ++i)
        mapping.keysyms.append(syms[i]);
    // xcb replies are allocated with malloc and belong to the caller, hence free rather than
    // delete.
    std::free(reply);
    return mapping;
}

struct SpecialKey
{
    Qt::Key key;
    std::uint32_t keysym;
};
// Searched in order by keysymForKey before the function key range and the Latin-1 rule are tried.
constexpr SpecialKey specialKeys[] = {
    {Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},        {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},      {Qt::Key_Insert, 0xff63},
    {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},      {Qt::Key_Print, 0xff61},
    {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},        {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53},      {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56},   {Qt::Key_Space, 0x20},
    {Qt::Key_Menu, 0xff67},   {Qt::Key_ScrollLock, 0xff14},
};
} // namespace

// Every screen's root window is recorded up front, since both the grabs and the press check in
// handle go by them. An owned connection gets a notifier on its socket; a shared one is read by
// Qt, so only the native event filter is installed.
X11HotKeyGrabber::X11HotKeyGrabber(xcb_connection_t *connection, bool owned)
    : connection_(connection), owned_(owned)
{
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        roots_.append(it.data->root);
    if (owned_) {
        auto *notifier =
            new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { readOwnConnection(); });
    } else if (QCoreApplication *application = QCoreApplication::instance()) {
        application->installNativeEventFilter(this);
    }
}

// release runs first, while the connection is still open; an owned connection is closed only
// afterwards, and a shared one merely loses the filter.
X11HotKeyGrabber::~X11HotKeyGrabber()
{
    release();
    if (!owned_) {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    } else {
        xcb_disconnect(connection_);
    }
}

// Builds on the application's own connection with owned false, so the destructor never disconnects
// it. Null when the build has no xcb support, the application is not a QGuiApplication, or no X11
// connection is available.
std::unique_ptr<X11HotKeyGrabber> X11HotKeyGrabber::forApplication()
{
#if QT_CONFIG(xcb)
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    // new rather than make_unique, because the constructor is private.
    return std::unique_ptr<X11HotKeyGrabber>(new X11HotKeyGrabber(x11->connection(), false));
#else
    return nullptr;
#endif
}

// Tries the table, then the function keys as one run, then Latin-1. Letters come out lower case:
// Key_A, 0x41, gives 0x61.
std::uint32_t X11HotKeyGrabber::keysymForKey(Qt::Key key)
{
    for (const SpecialKey &special : specialKeys) {
        if (special.key == key)
            return special.keysym;
    }
    // Example: Key_F3 is two past Key_F1, giving 0xffbe + 2 = 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + std::uint32_t(key - Qt::Key_F1);
    // Latin-1 keys: the symbol is the character the key types without Shift.
    if ((key > 0x20 && key < 0x7f) || (key >= 0xa0 && key <= 0xff))
        return QChar(char16_t(key)).toLower().unicode();
    // Keys outside all three groups, such as a modifier key on its own, give 0, and grab then
    // fails.
    return 0;
}

// Alt and Meta are fixed to Mod1 and Mod4 here; the server's modifier map is not consulted for
// them.
std::uint16_t X11HotKeyGrabber::maskForModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Reads the mapping afresh on every call. Returns the first keycode found, scanning one level
// across all keycodes before going to the next level, or 0 when nothing matches or the mapping
// could not be read.
std::uint8_t X11HotKeyGrabber::keycodeForKeysym(std::uint32_t keysym) const
{
    const KeyboardMapping mapping = keyboardMapping(connection_);
    if (mapping.perKeycode <= 0)
        return 0;
    // Integer division: only whole rows are scanned.
    const qsizetype count = mapping.keysyms.size() / mapping.perKeycode;
    // The unshifted level first, so that "1" finds the digit row, not a keypad key.
    for (int level = 0; level < mapping.perKeycode; ++level) {
        for (qsizetype i = 0; i < count; ++i) {
            const std::uint8_t keycode = std::uint8_t(mapping.minKeycode + i);
            if (mapping.at(keycode, level) == keysym)
                return keycode;
        }
    }
    return 0;
}

// Reads the server's modifier map of eight modifiers, keycodes_per_modifier slots each, and
// returns the bit of the first modifier that has a key carrying Num_Lock at any level. Example:
// Num Lock found under modifier index 4 gives 1 << 4 = 16.
std::uint16_t X11HotKeyGrabber::numLockMask() const
{
    std::uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    // A failed request falls back to Mod2 without reading the keyboard mapping.
    if (!reply)
        return XCB_MOD_MASK_2;
    const KeyboardMapping mapping = keyboardMapping(connection_);
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // Unused slots hold keycode 0, which the level loop's condition skips.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            for (int level = 0; keycode && level < mapping.perKeycode; ++level) {
                if (mapping.at(keycode, level) == XK_Num_Lock)
                    mask = std::uint16_t(1u << modifier);
            }
        }
    }
    std::free(reply);
    // The usual place, when the keyboard has no Num Lock key at all.
    return mask ? mask : std::uint16_t(XCB_MOD_MASK_2);
}

// Any earlier grab is dropped first, so one grabber holds at most one combination. Each grab
// request is checked, so a refusal by the server is known before this returns.
bool X11HotKeyGrabber::grab(QKeyCombination combination)
{
    release();
    const std::uint32_t keysym = keysymForKey(combination.key());
    // keycodeForKeysym is skipped for keysym 0, so a key with no symbol fails with the same log
    // line as one missing from the keyboard.
    const std::uint8_t keycode = keysym ? keycodeForKeysym(keysym) : 0;
    if (!keycode) {
        Log::message(QStringLiteral("The hot key %1 has no key on this keyboard")
                         .arg(int(combination.key())));
        return false;
    }
    const std::uint16_t modifiers = maskForModifiers(combination.keyboardModifiers());
    const std::uint16_t numLock = numLockMask();
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLock,
                                   std::uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    bool refused = false;
    for (const std::uint32_t root : roots_) {
        for (const std::uint16_t lock : locks) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(connection_, 0, root, std::uint16_t(modifiers | lock), keycode,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // xcb_request_check waits for the server's answer; the error it returns is
            // heap-allocated and has to be freed.
            if (xcb_generic_error_t *error = xcb_request_check(connection_, cookie)) {
                refused = true;
                std::free(error);
            }
        }
    }
    if (owned_) {
        // Waiting for the replies may have queued events the socket will not announce.
        QMetaObject::invokeMethod(
            this, [this] { readOwnConnection(); }, Qt::QueuedConnection);
    }
    // The state is stored before the refusal check so that release can undo the grabs that did
    // succeed; with keycode_ still 0, release would return at once.
    keycode_ = keycode;
    modifiers_ = modifiers;
    // Caps Lock and the Num Lock bit together: handle masks these out of event states, and release
    // gets the Num Lock bit back by removing Caps Lock.
    lockMasks_ = std::uint16_t(XCB_MOD_MASK_LOCK | numLock);
    if (refused) {
        // Another program holds (some of) it: let go of the variants we did get.
        Log::message(QStringLiteral("The hot key is held by another program"));
        release();
        return false;
    }
    return true;
}

// Does nothing when no key is held. The flush sends the ungrabs at once, since xcb only queues
// requests until the connection is flushed.
void X11HotKeyGrabber::release()
{
    if (!keycode_)
        return;
    // Example: lockMasks_ of Lock (2) | Mod2 (16) = 18 gives numLock 16.
    const std::uint16_t numLock = std::uint16_t(lockMasks_ & ~XCB_MOD_MASK_LOCK);
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLock,
                                   std::uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    for (const std::uint32_t root : roots_) {
        for (const std::uint16_t lock : locks)
            xcb_ungrab_key(connection_, keycode_, root, std::uint16_t(modifiers_ | lock));
    }
    xcb_flush(connection_);
    keycode_ = 0;
    modifiers_ = 0;
    // Clearing pressed_ keeps a release that follows a later grab from being taken as the end of
    // an old press.
    pressed_ = false;
}

// Only xcb events are looked at; when handle returns true, Qt does not deliver the event any
// further.
bool X11HotKeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    return handle(message);
}

bool X11HotKeyGrabber::handle(void *message)
{
    if (!keycode_ || !message)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit of response_type marks an event sent by another client; masking it off lets such
    // events count as key events too.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    // Only the grabbed keycode counts; every other key passes through untouched.
    if (key->detail != keycode_)
        return false;
    // The press comes on the root window that holds the grab. The release may come
    // on one of our own windows instead (the one with the focus), so it counts
    // wherever it comes as long as the press was ours.
    if (type == XCB_KEY_PRESS && !roots_.contains(key->event))
        return false;
    // The core modifier bits, without the locks (and the keyboard group above them).
    const std::uint16_t state = std::uint16_t(key->state & 0xff & ~lockMasks_);
    // Example: with Ctrl+Alt grabbed (4 | 8 = 12) and Num Lock on (16), a state of 28 masks to 12
    // and matches; with Shift held as well it is 13 and the press is not ours.
    if (type == XCB_KEY_PRESS) {
        if (state != modifiers_)
            return false;
        // The press returns true too, so it never reaches Qt as an ordinary key event.
        pressed_ = true;
        return true;
    }
    // A release with no matching press before it, for instance after a press with other modifiers,
    // is passed on.
    if (!pressed_)
        return false;
    pressed_ = false;
    // After the event has been dealt with: the popover opened from here may grab
    // the keyboard itself.
    QMetaObject::invokeMethod(
        this, [this] { trigger(); }, Qt::QueuedConnection);
    return true;
}

// Drains every queued event, not just one, since a single notifier activation can stand for
// several; each event is malloc'd by xcb and freed after handle, which keeps no pointer to it.
void X11HotKeyGrabber::readOwnConnection()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
    }
}
