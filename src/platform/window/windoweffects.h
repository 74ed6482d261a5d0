#pragma once

#include <optional>

// What the desktop can show of a window's transparency. Fading a whole window in
// and out, and letting the desktop show through a window's background, need a
// compositing manager: on X11 one may run or not (the program asks the X server);
// on Wayland every surface is composited, but the compositor leaves a window's
// overall opacity alone; elsewhere (the offscreen platform) neither shows.
class WindowEffects
{
public:
    // Whether a window's opacity can be animated so that the user sees it.
    static bool canFadeWindows();
    // Whether a window can paint a partly transparent background over the desktop.
    static bool canShowTranslucentWindows();

    // For tests: answers both questions with `composited` (nullopt: ask the desktop).
    static void setCompositedForTesting(std::optional<bool> composited);

private:
    static bool x11CompositingActive();
};
