#include "editor/fullscreenwindow.h"

#include "platform/window/windoweffects.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

FullScreenWindow::FullScreenWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FullScreenWindow"));
    // The desktop shows through a background below full opacity only where windows
    // are composited; elsewhere the background is painted opaque.
    translucent_ = WindowEffects::canShowTranslucentWindows();
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setAttribute(Qt::WA_NoSystemBackground, translucent_);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

FullScreenWindow::~FullScreenWindow() = default;

void FullScreenWindow::setBackgroundColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void FullScreenWindow::setBackgroundImage(const QImage &image)
{
    image_ = image;
    update();
}

void FullScreenWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // What is painted replaces what was there: the background's own alpha is what
    // the desktop sees through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!image_.isNull()) {
        painter.fillRect(event->rect(), translucent_ ? QColor(Qt::transparent) : QColor(Qt::black));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(rect(), image_);
        return;
    }
    QColor colour = colour_;
    if (!translucent_)
        colour.setAlphaF(1.0);
    painter.fillRect(event->rect(), colour);
}

void FullScreenWindow::wheelEvent(QWheelEvent *event)
{
    // Only what the text area did not take arrives here.
    auto *area = qobject_cast<QAbstractScrollArea *>(scrollTarget_.data());
    if (!passScrolling_ || !area) {
        event->ignore();
        return;
    }
    QApplication::sendEvent(area->verticalScrollBar(), event);
    event->accept();
}

void FullScreenWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        Q_EMIT leaveRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullScreenWindow::closeEvent(QCloseEvent *event)
{
    // The mode closes the window itself once the text is back in the main window;
    // a close from the desktop is a request to leave.
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    // Asked once this close is over: the mode's own close cannot run inside it.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT leaveRequested(); }, Qt::QueuedConnection);
}

void FullScreenWindow::closeFinally()
{
    closing_ = true;
    close();
}

void FullScreenWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}
