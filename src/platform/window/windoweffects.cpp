/*
 * Tells whether fading whole windows and translucent backgrounds will show, from the platform's
 * name. A value set through setCompositedForTesting answers both questions before the platform is
 * looked at. Wayland allows translucency but not fading. X11 allows both only while a compositing
 * manager owns its selection. Any other platform allows neither. The X server is asked only when
 * LOREWICK_HAS_XCB is defined and the xcb header is found; otherwise x11CompositingActive always
 * answers false.
 */
#include "platform/window/windoweffects.h"

#include <QByteArray>
#include <QGuiApplication>

#if __has_include(<xcb/xcb.h>) && defined(LOREWICK_HAS_XCB)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#define LOREWICK_ASK_X11 1
#endif

namespace {
// A function-local static, so the value exists on first use whatever the order of initialisation;
// nullopt means the desktop is asked.
std::optional<bool> &testOverride()
{
    static std::optional<bool> composited;
    return composited;
}

bool isPlatform(const char *name)
{
    return QGuiApplication::platformName() == QLatin1String(name);
}
} // namespace

void WindowEffects::setCompositedForTesting(std::optional<bool> composited)
{
    testOverride() = composited;
}

bool WindowEffects::canFadeWindows()
{
    if (testOverride())
        return *testOverride();
    return isPlatform("xcb") && x11CompositingActive();
}

bool WindowEffects::canShowTranslucentWindows()
{
    if (testOverride())
        return *testOverride();
    if (isPlatform("wayland"))
        return true;
    return isPlatform("xcb") && x11CompositingActive();
}

bool WindowEffects::x11CompositingActive()
{
#ifdef LOREWICK_ASK_X11
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH). Qt keeps
    // to the display's default screen, which is the first one on every desktop we run.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    // The only_if_exists flag (1) creates no atom: when no client has ever named the selection,
    // the reply holds XCB_NONE and the answer is false before the owner is asked.
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_NONE)
        return false;
    const xcb_get_selection_owner_cookie_t ownerCookie =
        xcb_get_selection_owner(connection, atom->atom);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
    // A null reply (a connection error) counts as no compositing manager, just as a missing owner
    // does.
    return owner && owner->owner != XCB_NONE;
#else
    return false;
#endif
}
