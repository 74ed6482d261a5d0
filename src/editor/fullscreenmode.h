#pragma once

#include "editor/editabletext.h"
#include "editor/fullscreenwindow.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class EditorView;
class FullScreenClock;
class FullScreenEditor;
class FullScreenSettingsPanel;
class QFrame;
class QPropertyAnimation;
class QToolButton;
class UserDefaults;

// The full-screen writing mode: the note alone in a borderless window over the
// primary screen, in a centred text area of a chosen width and height (percent of
// the screen), on a background of one colour at a chosen opacity or of a picture
// fitted to the screen, with an optional clock in a corner, a small view of buttons
// and a floating settings panel.
//
// The main window hands the mode the note's text, selection and its own editor (the
// return view); it pulls the text back while the user writes (the editor's
// syncDue, currentTextData()) and receives it back in the return view when the mode closes.
// The window fades in and out where the desktop can show it; where it cannot (no
// compositing manager, Wayland) or when DISABLE_ANIMATIONS is set, the mode switches
// at once. A new mode is made for every opening, so every opening reads the
// settings afresh.
class FullScreenMode : public QObject
{
    Q_OBJECT

public:
    static constexpr int fadeMs = 1000;

    // What the main window pulls: the whole text and where the selection starts.
    struct TextData
    {
        QString text;
        qsizetype position = 0;
    };

    enum class State {
        Closed,  // not opened yet, or closed again
        Opening, // fading in
        Active,  // shown
        Closing, // the text went back; fading out
    };

    // Registers the mode's fall-backs and reads the stored opacity.
    explicit FullScreenMode(UserDefaults &defaults, QObject *parent = nullptr);
    ~FullScreenMode() override;

    // Opens the mode with the text, selecting `rangeToSelect`; the text goes back to
    // `returnView` when the mode closes. A read-only return view gives a read-only
    // full-screen editor.
    void showFullScreenOnDemand(const QString &text, EditRange rangeToSelect,
                                EditorView *returnView);
    // Puts the text back into the return view (when it differs) with the full-screen
    // selection, gives it the focus and closes the mode. Does nothing unless open.
    void closeFullScreenOnDemand();
    // Closes the mode leaving the return view alone: the note it showed is gone.
    void closeWithoutHandingBack();

    State state() const { return state_; }
    // From the opening call until the window is gone.
    bool isOpen() const { return state_ != State::Closed; }
    TextData currentTextData() const;

    // The text area's width and height in percent of the screen; each setter places
    // the area at once and stores the value.
    qint64 margins() const { return margins_; }
    void setMargins(qint64 percent);
    qint64 textHeight() const { return textHeight_; }
    void setTextHeight(qint64 percent);
    // The background's opacity (0 to 1) and colour; each setter paints and stores.
    double transparency() const { return transparency_; }
    void setTransparency(double opacity);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor &colour);

    // The parts, made at the first opening (null before).
    FullScreenWindow *window() const { return window_; }
    FullScreenEditor *editor() const { return editor_; }
    FullScreenClock *clock() const { return clock_; }

    // Asks for a picture file, starting in `startFolder`; an empty path when
    // cancelled. A file dialog unless replaced (tests answer in its place).
    using ImageChooser = std::function<QString(QWidget *parent, const QString &startFolder)>;
    void setImageChooserForTesting(ImageChooser chooser) { chooseImage_ = std::move(chooser); }
    // Where the picture dialog starts: the folder of the picture last chosen, while
    // it exists; else the home folder.
    QString imageDialogStartFolder() const;

    // The picture of FULLSCREEN_Main_Backgroundimage_Path, read within the image
    // reader's allocation limit; null (and a log line) when it cannot be read.
    static QImage readBackgroundImage(const QString &path);

    // ---- For tests only: nothing in the program calls these ----
    // From the end of the fade-in until the window is gone (through the fade-out).
    bool fullscreenIsActive() const { return state_ == State::Active || state_ == State::Closing; }
    // The size the mode lays itself out in: the screen, or its free area.
    QSize screenSize() const { return screenSize_; }
    // Made when first shown.
    FullScreenSettingsPanel *settingsPanel() const { return panel_; }

public Q_SLOTS:
    void togglePreferences();
    // Lets the user pick the background picture; draws it when pictures are in use.
    void selectBackgroundImage();
    // FULLSCREEN_Main_Backgroundimage_Use: the picture, or the colour and opacity.
    void applyBackgroundImageUse();
    // FULLSCREEN_Show_DockMenu: the whole screen, or its free area.
    void applyScreenArea();
    void placeButtons();
    void placeClock();
    void applyClockSize();
    void applyClockColour();
    // FULLSCREEN_OUTSIDE_SCROLL.
    void applyOutsideScrolling();

Q_SIGNALS:
    void stateChanged(FullScreenMode::State state);
    // The closing put the text back (`changed`: it differed from the return view's).
    void textHandedBack(bool changed);
    // The window is gone.
    void closed();

private:
    void ensureLoaded();
    void layOut();
    void placeTextArea();
    void paintBackground();
    bool imageInUse() const;
    bool drawBackgroundImage();
    bool fadesWanted() const;
    void setState(State state);
    void close(bool handBack);
    void finishClosing();
    void fade(double to, std::function<void()> done);

    UserDefaults &defaults_;
    State state_ = State::Closed;
    qint64 margins_ = 50;
    qint64 textHeight_ = 100;
    double transparency_ = 1.0;
    QColor backgroundColor_;
    QSize screenSize_;
    QPointer<EditorView> returnView_;
    QPointer<FullScreenWindow> window_;
    FullScreenEditor *editor_ = nullptr;
    FullScreenClock *clock_ = nullptr;
    QFrame *buttons_ = nullptr;
    QToolButton *settingsButton_ = nullptr;
    QToolButton *leaveButton_ = nullptr;
    FullScreenSettingsPanel *panel_ = nullptr;
    QPointer<QPropertyAnimation> fade_;
    ImageChooser chooseImage_;
    QString imagePath_;
    QImage image_;
    bool holdPainting_ = false;
};
