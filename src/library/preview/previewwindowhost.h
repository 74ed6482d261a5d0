#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;
class QWindow;

// Shows a widget that draws through the GPU (the preview's web view) inside a
// placeholder of another window, while Qt keeps it in a window of its own.
//
// Once a widget of that kind has been in a window, Qt composes the whole window
// through OpenGL at every repaint (a caret blink included), and goes on doing so
// after the widget is hidden or gone. Here the content lives in a top-level widget
// of its own, the frame, whose native window is set into the placeholder's native
// window at the window-system level: the frame is composed alone, and the
// placeholder's window goes on drawing only what changed. The frame follows the
// placeholder's size and visibility, and is taken out again whenever the
// placeholder is hidden (the window closing included).
//
// Where the window system cannot do that (only X11 can), the content sits in the
// placeholder as an ordinary child.
class PreviewWindowHost : public QObject
{
    Q_OBJECT

public:
    explicit PreviewWindowHost(QWidget *placeholder, QObject *parent = nullptr);
    ~PreviewWindowHost() override;

    // Whether the content lives in a window of its own (X11) or in the placeholder.
    bool keepsOwnWindow() const { return ownWindow_; }
    // The top-level widget that holds the content (null where the content sits in
    // the placeholder).
    QWidget *frame() const { return frame_; }
    // Puts `content` in (once): into the frame, or into the placeholder.
    void setContent(QWidget *content);
    QWidget *content() const { return content_; }
    // Makes the frame's native window now, ahead of its first showing, and shows it
    // once inside the hidden placeholder (where nothing of it can be seen) when the
    // placeholder's window is up, as a step of its own once the window's thread is
    // free again.
    void makeNativeWindow();
    // The same at once, before the placeholder's window is first shown: the frame is
    // set into the placeholder's native window (made now) and shown there, so that
    // the first showing's GPU set-up is done before anything is on the screen.
    void makeNativeWindowBeforeShowing();
    // Whether the frame is set into the placeholder now.
    bool isEmbedded() const;
    // Whether the frame is the window with the keyboard focus.
    bool hasActiveWindow() const;
    // Tab (`next`) or Shift+Tab went past the end or the start of the page's focus
    // chain: the keyboard goes back to the placeholder's window, to the widget after
    // (or before) the placeholder in that window's focus chain. False when the frame
    // is not set into the placeholder.
    bool passFocusOn(bool next);

Q_SIGNALS:
    // The frame became the active window or stopped being it.
    void activationChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Into the placeholder's window; `ahead`: also while the placeholder is hidden.
    void embed(bool ahead = false);
    void release();
    void releaseForQuit();
    void followPlaceholder();
    // The placeholder's size, or the one it will have when shown.
    QSize placeholderSize() const;
    void takeKeyboard();
    void shareWindowCommands();

    QPointer<QWidget> placeholder_;
    QWidget *frame_ = nullptr;
    QPointer<QWidget> content_;
    // The placeholder's native window as a window of another kind: a widget window
    // inside a window of its own kind would hand its focus up to the top level.
    QWindow *socket_ = nullptr;
    bool ownWindow_ = false;
};
