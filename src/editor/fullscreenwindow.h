#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

// The borderless window of the full-screen writing mode. It paints the background
// (a colour, or a composed picture) behind the text area and the mode's other
// views, passes scrolling over the background on to the text when asked to, and
// tells the mode when the user wants to leave (Escape, or the desktop closing it).
class FullScreenWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FullScreenWindow(QWidget *parent = nullptr);
    ~FullScreenWindow() override;

    // Paints this colour behind everything (its alpha is the background's opacity).
    void setBackgroundColour(const QColor &colour);
    // Paints this screen-sized picture instead of the colour; a null image goes back
    // to the colour.
    void setBackgroundImage(const QImage &image);
    QImage backgroundImage() const { return image_; }

    // The view that receives scrolling over the background, when passing it on is on.
    void setScrollTarget(QWidget *target) { scrollTarget_ = target; }
    void setPassesScrollingOn(bool on) { passScrolling_ = on; }

    // Closes the window (any other close only asks to leave).
    void closeFinally();

    // ---- For tests only: nothing in the program calls these ----
    QColor backgroundColour() const { return colour_; }

Q_SIGNALS:
    void leaveRequested();
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor colour_ = Qt::black;
    QImage image_;
    QPointer<QWidget> scrollTarget_;
    bool passScrolling_ = false;
    bool translucent_ = false;
    bool closing_ = false;
};
