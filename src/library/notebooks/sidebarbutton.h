#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QPixmap>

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

    // The image drawn in the current state.
    QPixmap imageToDraw() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap image_;
    QPixmap alternateImage_;
    QColor textColor_ = Qt::black;
};
