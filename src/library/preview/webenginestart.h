#pragma once

// Starts the web engine ahead of the program's first window.
//
// The engine starts with the first web profile the process makes, in one call that
// holds the window's thread for about half a second and that can neither be split
// nor run on another thread. Made once the window is up (when the preview's view is
// made ahead), that call froze a window the user already saw; made before the window
// shows, it only delays the window's first appearance by that much.
class WebEngineStart
{
public:
    // Starts the engine now, unless it runs already or nothing is drawn on a screen
    // (an offscreen or minimal platform, as tests and scripted runs use): there the
    // engine starts when a view is first needed, as before. Where OpenGL draws on the
    // processor, page views draw with Qt Quick's software renderer from then on.
    // Whether it started now.
    static bool startBeforeWindows();
    // Whether startBeforeWindows started the engine.
    static bool isStarted();
    // Whether the platform the program runs on is one startBeforeWindows starts on.
    static bool platformShowsWindows();
};
