#pragma once

#include <QtGlobal>

class PreviewController;
class QWidget;

// Starts the web engine ahead of the first switch to the preview.
//
// The engine starts with the first web profile the process makes, in one call that
// holds the window's thread for a few tenths of a second (it waits, among other
// things, for the engine's first helper process to start) and that can neither be
// split nor run on another thread. Made before the window shows, it only delays the
// window's first appearance by that much; made once the window is up, it comes when
// the user has left the window alone for a while, not at the first switch.
class WebEngineStart
{
public:
    // Starts the engine now, unless it runs already or nothing is drawn on a screen
    // (an offscreen or minimal platform, as tests and scripted runs use): there the
    // engine starts when a view is first needed. Chooses the drawing first.
    // Whether it started now.
    static bool startBeforeWindows();
    // Chooses how page views draw, before any window is made: Qt takes the choice
    // only before its first Qt Quick drawing, and a view made later (the engine
    // started at the first switch to the preview) draws nothing with the wrong one.
    // Where OpenGL draws on the processor, Qt Quick's software renderer.
    static void chooseDrawingBeforeWindows();
    // Shows the program's first window, the engine started before it only for a user
    // of the preview (shown in the last session), or when the note the window opens
    // with is long (`shownNoteBytes` of at least longNoteBytes): the engine's
    // processes weigh more than the rest of the program. Otherwise it starts once the
    // user has left the window alone for a while after it appeared, when the pointer
    // comes onto the Preview switch, or with the first switch, whichever comes first.
    // The drawing is chosen first either way.
    static void showFirstWindow(QWidget &window, PreviewController &preview,
                                qint64 shownNoteBytes = 0);
    // The engine starts its helper processes by forking the program's, and a fork
    // copies the page tables of all the program's memory (and leaves every page of it
    // to be copied or taken back at its next write): once a note of this size is in,
    // the start held the window for a quarter of a second and more, against a tenth
    // before. A user who opens the program on such a note finds the engine started
    // before the window appears, while the program is still small; the process
    // weighs hundreds of megabytes with that note anyway.
    static constexpr qint64 longNoteBytes = 4 * 1024 * 1024;
    // Whether showFirstWindow starts the engine before the window.
    static bool startsBeforeWindow(bool previewShownLastSession, qint64 shownNoteBytes);
    // Whether startBeforeWindows started the engine.
    static bool isStarted();
    // Starts the engine now on the window's thread, which it holds meanwhile, unless
    // it runs already: as a step of its own, before the first view is made.
    static void startNow();
    // Whether the platform the program runs on is one startBeforeWindows starts on.
    static bool platformShowsWindows();
};
