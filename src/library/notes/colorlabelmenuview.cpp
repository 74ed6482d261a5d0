/*
 * Draws the eight label swatches of a label menu and lets the user pick one. Mouse moves set the
 * hovered label in selectedLabel_ and trackEntered_, which paint a white ring and the label's
 * quoted name. A left or right release starts a blink that the single-shot timer steps through
 * blinkSteps steps; further releases are ignored while blink_ is nonzero. When the blink ends, the
 * open menus are closed and labelChosen is emitted. The current label, set from outside, gets a
 * grey ring of its own, except label 0.
 */
#include "library/notes/colorlabelmenuview.h"

#include "library/notefile/colorlabel.h"
#include "platform/stringstable.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Left edge of each label's swatch, by ColorLabelID.
constexpr int swatchX[] = {20, 182, 113, 159, 136, 90, 44, 67};
// The swatches' bottom lies 10 above the view's bottom edge.
constexpr int swatchTop = ColorLabelMenuView::viewHeight - 10 - ColorLabelMenuView::swatchSize;
// The texts stand on the line 32 above the view's bottom edge.
constexpr int textBaseline = ColorLabelMenuView::viewHeight - 32;

// An RGB colour from 0–255 components with an opacity from 0 to 1.
QColor rgb(int r, int g, int b, qreal alpha = 1.0)
{
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

// A grey whose three components all equal `level` (0 black, 1 white), with an opacity from 0 to 1.
QColor white(qreal level, qreal alpha = 1.0)
{
    QColor color = QColor::fromRgbF(float(level), float(level), float(level));
    color.setAlphaF(float(alpha));
    return color;
}

// A gradient across `box` from its top edge (position 0) to its bottom edge.
QLinearGradient downwards(const QRectF &box, const QGradientStops &stops)
{
    // The gradient line runs vertically through the box's centre, so colours change only from top
    // to bottom.
    QLinearGradient gradient(box.center().x(), box.top(), box.center().x(), box.bottom());
    gradient.setStops(stops);
    return gradient;
}

QPainterPath oval(const QRectF &box)
{
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

// The parts covered by exactly one of the two shapes.
QPainterPath evenOdd(const QPainterPath &a, const QPainterPath &b)
{
    // With the odd-even rule, where both shapes overlap the area is covered twice and stays empty;
    // two ovals offset by a pixel leave a thin crescent.
    QPainterPath path = a;
    path.addPath(b);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

} // namespace

ColorLabelMenuView::ColorLabelMenuView(QWidget *parent) : QWidget(parent)
{
    // Swatch and text positions are pixel offsets from the view's edges, so the size is fixed;
    // tracking delivers moves without a pressed button, which the hover highlight needs.
    setFixedSize(viewWidth, viewHeight);
    setMouseTracking(true);
    blinkTimer_.setSingleShot(true);
    // Each blink step restarts the timer from blinkSelection, so one timeout means one step.
    blinkTimer_.setInterval(blinkIntervalMs);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] { blinkSelection(); });
}

QRect ColorLabelMenuView::rectForColorViewAtIndex(int label)
{
    // Labels outside 0 to 7 give an empty rect, which contains no point, so labelAtPoint skips
    // them.
    if (label < 0 || label > 7)
        return QRect();
    return QRect(swatchX[label], swatchTop, swatchSize, swatchSize);
}

int ColorLabelMenuView::labelAtPoint(const QPoint &point)
{
    // Returns -1 for a point on no swatch, including the gaps between swatches.
    for (int label = 0; label <= 7; ++label) {
        if (rectForColorViewAtIndex(label).contains(point))
            return label;
    }
    return -1;
}

QGradientStops ColorLabelMenuView::gradientForLabel(int label)
{
    const auto stops = [](const QColor &top, const QColor &middle, const QColor &bottom) {
        return QGradientStops{{0.0, top}, {0.5, middle}, {1.0, bottom}};
    };
    switch (label) {
    case ColorLabel::Gray:
        return stops(white(212 / 255.0), white(182 / 255.0), white(151 / 255.0));
    case ColorLabel::Green:
        return stops(rgb(209, 236, 156), rgb(175, 215, 119), rgb(142, 182, 102));
    case ColorLabel::Purple:
        return stops(rgb(232, 191, 248), rgb(202, 152, 224), rgb(163, 121, 186));
    case ColorLabel::Blue:
        return stops(rgb(165, 216, 249), rgb(118, 185, 232), rgb(90, 152, 201));
    case ColorLabel::Yellow:
        return stops(rgb(240, 229, 164), rgb(227, 213, 119), rgb(201, 188, 92));
    case ColorLabel::Red:
        return stops(rgb(241, 152, 139), rgb(228, 116, 102), rgb(192, 86, 73));
    case ColorLabel::Orange:
        return stops(rgb(248, 201, 148), rgb(237, 174, 107), rgb(210, 143, 77));
    // Labels without a case get no stops, and paintEvent then leaves the swatch unfilled.
    default:
        return {};
    }
}

QString ColorLabelMenuView::colorNameForIndex(int label)
{
    static const char *const keys[] = {"NONE", "GRAY",   "GREEN", "PURPLE",
                                       "BLUE", "YELLOW", "RED",   "ORANGE"};
    // The keys are indexed by label number, so out-of-range labels get an empty name instead of
    // reading past the array.
    if (label < 0 || label > 7)
        return QStringLiteral("");
    return StringsTable::text(QStringLiteral("ColorLabels"), QLatin1String(keys[label]));
}

QString ColorLabelMenuView::quotedColorName(int label)
{
    // The QUOTED_NAME text takes the colour's name in its %1.
    return StringsTable::text(QStringLiteral("ColorLabels"), QStringLiteral("QUOTED_NAME"))
        .arg(colorNameForIndex(label));
}

void ColorLabelMenuView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each opening of the menu starts at rest and asks afresh for the current label.
    if (blink_ == 0) {
        trackEntered_ = false;
        hover(labelAtPoint(mapFromGlobal(QCursor::pos())));
    }
    update();
}

void ColorLabelMenuView::hover(int label)
{
    // A point on no swatch only clears trackEntered_; selectedLabel_ keeps its last value, which
    // paints nothing until trackEntered_ is set again.
    if (label >= 0) {
        selectedLabel_ = label;
        trackEntered_ = true;
    } else {
        trackEntered_ = false;
    }
}

void ColorLabelMenuView::mouseMoveEvent(QMouseEvent *event)
{
    const bool wasEntered = trackEntered_;
    const int wasSelected = selectedLabel_;
    hover(labelAtPoint(event->position().toPoint()));
    // Repaints only when the highlight changes, not on every pixel moved.
    if (wasEntered != trackEntered_ || wasSelected != selectedLabel_)
        update();
    event->accept();
}

void ColorLabelMenuView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (trackEntered_) {
        trackEntered_ = false;
        update();
    }
}

void ColorLabelMenuView::mousePressEvent(QMouseEvent *event)
{
    // The click belongs to the swatches; the menu must not take it for its own.
    event->accept();
}

void ColorLabelMenuView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Left and right release both choose; other buttons do nothing.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    if (blink_ != 0)
        return;
    const int label = labelAtPoint(event->position().toPoint());
    if (label < 0)
        return;
    selectedLabel_ = label;
    trackEntered_ = true;
    // Starting at step 1 hides the white ring first, since only even steps draw it.
    blink_ = 1;
    update();
    blinkTimer_.start();
}

void ColorLabelMenuView::blinkSelection()
{
    // With blinkSteps 4 the steps run 1, 2, 3, 4 and the fourth timeout finishes, so the choice
    // goes out blinkSteps intervals after the release.
    if (blink_ < blinkSteps) {
        ++blink_;
        update();
        blinkTimer_.start();
        return;
    }
    // The label is saved before the state is reset, since the reset clears selectedLabel_.
    const int label = selectedLabel_;
    blink_ = 0;
    selectedLabel_ = -1;
    trackEntered_ = false;
    update();
    // The menu goes first, so that whatever the label change shows is not hidden
    // behind it.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        // Closing the active menu makes its parent popup the active one; the loop stops at a popup
        // that is not a QMenu or refuses to close, so it never spins on one widget.
        if (!qobject_cast<QMenu *>(popup) || !popup->close())
            break;
    }
    if (label >= 0)
        Q_EMIT labelChosen(label);
}

void ColorLabelMenuView::setCurrentLabel(int label)
{
    // No repaint when the label is unchanged.
    if (label == currentLabel_)
        return;
    currentLabel_ = label;
    update();
}

void ColorLabelMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont labelFont = font();
    labelFont.setPixelSize(14);
    painter.setFont(labelFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString labelText =
        StringsTable::text(QStringLiteral("ColorLabels"), QStringLiteral("LABEL"));
    painter.drawText(QRect(20, 0, viewWidth - 20, textBaseline), Qt::AlignLeft | Qt::AlignBottom,
                     labelText);
    // The colour's name starts at 70, or further right where the word before it is
    // longer than "Label:" ("Etikett:" is), so that the two never run together.
    const int nameLeft =
        std::max(70, 20 + QFontMetrics(labelFont).horizontalAdvance(labelText) + 6);

    int current = currentLabel();
    // Label 0 has no current ring: -1 matches no swatch.
    if (current == 0)
        current = -1;

    for (int label = 0; label <= 7; ++label) {
        const QRectF swatch = rectForColorViewAtIndex(label);
        const QRectF ring = swatch.adjusted(-1.5, -1.5, 1.5, 1.5);
        // The current label's ring takes precedence, so hovering it shows neither the white ring
        // nor its name.
        if (label == current) {
            painter.setPen(QPen(white(0.6), 1));
            painter.setBrush(QColor::fromRgbF(0.76f, 0.78f, 0.82f));
            painter.drawEllipse(ring);
        } else if (label == selectedLabel_ && trackEntered_) {
            // Step 0 (no blink) and even steps draw the white ring and odd steps omit it, making
            // it flash; the name stays shown throughout.
            if (blink_ % 2 == 0) {
                painter.setPen(QPen(white(0.6), 1));
                painter.setBrush(white(0.94));
                painter.drawEllipse(ring);
            }
            QFont nameFont = font();
            nameFont.setPixelSize(13);
            painter.setFont(nameFont);
            painter.setPen(white(0.5));
            painter.drawText(QRect(nameLeft, 0, viewWidth - nameLeft, textBaseline),
                             Qt::AlignLeft | Qt::AlignBottom, quotedColorName(label));
        }

        // The fill sits 2 pixels inside the swatch, while the rings above reach 1.5 pixels outside
        // it.
        const QRectF inner = swatch.adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        const QGradientStops stops = gradientForLabel(label);
        if (!stops.isEmpty())
            painter.fillPath(oval(inner), downwards(inner, stops));

        // Gloss: a light crescent along the top, and a small highlight below the top.
        const QPainterPath gloss =
            evenOdd(oval(inner.adjusted(1, 1, -1, -1)),
                    oval(QRectF(inner.x() + 1, inner.y() + 2, inner.width() - 2, inner.height())));
        painter.fillPath(gloss,
                         downwards(inner, {{0.0, white(1.0, 0.18)}, {0.6, white(1.0, 0.0)}}));
        // A radius-4 glow centred 2 pixels below the fill's top, fading to transparent at its
        // edge.
        QRadialGradient highlight(QPointF(inner.center().x(), inner.top() + 2), 4);
        highlight.setColorAt(0.0, white(1.0, 0.18));
        highlight.setColorAt(1.0, white(1.0, 0.0));
        painter.fillPath(oval(inner), highlight);

        // Rim: darker towards the bottom.
        const QPainterPath rim = evenOdd(oval(inner), oval(inner.adjusted(1, 1, -1, -1)));
        // The rim is a 1-pixel band inside the fill's edge, shaded from 12% black at the top to
        // 46% at the bottom.
        painter.fillPath(rim,
                         downwards(inner, {{0.0, rgb(0, 0, 0, 0.12)}, {1.0, rgb(0, 0, 0, 0.46)}}));
    }
}
