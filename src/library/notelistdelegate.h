#pragma once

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
};
