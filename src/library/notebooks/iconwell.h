#pragma once

#include <QImage>
#include <QLabel>

class QMimeData;

// The icon well of the notebook preferences: shows the notebook's icon and takes
// a dropped image, file or text as the new one.
class IconWell : public QLabel
{
    Q_OBJECT

public:
    enum class DropResult { Image, NoData, Unsupported };

    explicit IconWell(QWidget *parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage &image);

    // The image a drop makes: a local file (its picture, else its type's icon),
    // then image data, then a text drawn as the icon. File managers here put a
    // file's path or URL into the text too, so the file is asked for first.
    static DropResult imageFromMimeData(const QMimeData &data, QImage *image);

    // What a drop of `data` does: shows the image and emits iconDropped(), or
    // tells the user when the drop carried no data. Answers whether it took it.
    bool performDrop(const QMimeData &data);

Q_SIGNALS:
    // A dropped image became the well's image; its pane stores it.
    void iconDropped();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showImage();

    QImage image_;
};
