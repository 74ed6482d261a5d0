#pragma once

#include <QFontMetricsF>
#include <QStyledItemDelegate>

// Paints a row of the note list: the label dot, the bold title, the date lines and
// the preview, white on the selection colour for the selected row.
class NoteListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit NoteListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The bold title font of the given size (in pixels), as the rows measure titles
    // with it.
    static QFont titleFont(double pointSize);

    // The attachment mark after a title: a paperclip as tall as the title's capitals,
    // drawn in `box` with `color`.
    static QSizeF paperclipSize(const QFontMetricsF &titleMetrics);
    static void paintPaperclip(QPainter *painter, const QRectF &box, const QColor &color);
};
