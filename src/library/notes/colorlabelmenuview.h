#pragma once

#include <QGradientStops>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

// The "Label" row of the note list's context menu: the eight colour labels as round,
// glossy swatches. Hovering a swatch names its colour, the label the note has now is
// ringed, and a click blinks the swatch a few times, closes the menu and then reports
// the label chosen.
//
// Geometry follows a 220 by 50 view with the swatches on one line, in the order
// none, red, orange, yellow, green, blue, purple, gray.
class ColorLabelMenuView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int viewWidth = 220;
    static constexpr int viewHeight = 50;
    static constexpr int swatchSize = 18;
    // One blink step; four steps pass between the click and the label being applied.
    static constexpr int blinkIntervalMs = 65;
    static constexpr int blinkSteps = 4;

    explicit ColorLabelMenuView(QWidget *parent = nullptr);

    // The swatch square of a label (ColorLabelID) in the view; an empty rectangle
    // for a number that is no label.
    static QRect rectForColorViewAtIndex(int label);
    // The label whose swatch holds `point`; -1 between and outside the swatches.
    static int labelAtPoint(const QPoint &point);
    // The swatch's colours from top to bottom; none for label 0 and non-labels.
    static QGradientStops gradientForLabel(int label);
    // The colour's name from the "ColorLabels" table; "" for a non-label.
    static QString colorNameForIndex(int label);
    // The name as the view shows it under the pointer, in the language's quotation marks.
    static QString quotedColorName(int label);

    // The label of the note the menu is for (0: none); the menu sets it as it opens.
    void setCurrentLabel(int label);
    int currentLabel() const { return currentLabel_; }

    QSize sizeHint() const override { return {viewWidth, viewHeight}; }

    // ---- For tests only: nothing in the program calls these ----
    // The swatch the pointer entered last; -1 after a label was applied.
    int selectedLabel() const { return selectedLabel_; }
    // Whether the pointer is inside that swatch now.
    bool trackEntered() const { return trackEntered_; }
    // 0 at rest; 1 to 4 while a click blinks.
    int blinkStep() const { return blink_; }

Q_SIGNALS:
    // A swatch was clicked and has blinked; the menu is closed already.
    void labelChosen(int label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void blinkSelection();
    void hover(int label);

    int currentLabel_ = 0;
    int selectedLabel_ = -1;
    bool trackEntered_ = false;
    int blink_ = 0;
    QTimer blinkTimer_;
};
