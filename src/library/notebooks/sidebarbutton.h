#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QPointer>

// One notebook button of the sidebar: an icon on the dark strip, darker while it
// is on. The title is never drawn; it is the button's tool tip.
class SidebarButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SidebarButton(QWidget *parent = nullptr);

    void setImage(const QPixmap &image);
    QPixmap image() const { return image_; }
    void setAlternateImage(const QPixmap &image);
    QPixmap alternateImage() const { return alternateImage_; }

    QColor textColor() const { return textColor_; }

    // A receiver that takes this button's click instead of the sidebar's delegate:
    // the named invokable method, given the sidebar.
    QObject *realTarget() const { return realTarget_; }
    void setRealTarget(QObject *target) { realTarget_ = target; }
    QByteArray realAction() const { return realAction_; }
    void setRealAction(const QByteArray &action) { realAction_ = action; }

    // The image drawn in the current state.
    QPixmap imageToDraw() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap image_;
    QPixmap alternateImage_;
    QColor textColor_ = Qt::black;
    QPointer<QObject> realTarget_;
    QByteArray realAction_;
};
