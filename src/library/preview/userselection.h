#pragma once

#include <QString>

// The text the user selected in a page of ours, as the user's own input made it.
//
// A page's scripts can move the selection at any moment (as the Control key of
// Ctrl+C goes down, on the right click that opens the menu, at the mouse's release),
// so Copy never takes the selection as the page has it then. A script of our own
// world, the first to hear of each of the user's own mouse presses and releases and
// selecting keys in every frame, works out what that input selects (from the points
// the user pressed and released the button at, word and paragraph for a double and
// triple click, a step of Shift and an arrow key from the user's last selection,
// all for Ctrl+A and the menu's Select All), shows it as the selection and notes its
// text; Copy takes the latest note of all frames. The page hears of no selecting key.
namespace UserSelection {

// Runs in every frame, in a script world of its own, before the page's scripts.
QString script();
// Asked of the page in that world: the text the user's input selected last ("" for
// none).
QString query();
// Run in that world for the user's Select All: selects the whole of the frame that
// has the focus, as Ctrl+A does.
QString selectAll();

} // namespace UserSelection
