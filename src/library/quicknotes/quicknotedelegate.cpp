#include "library/quicknotes/quicknotedelegate.h"

#include "library/quicknotes/quicknotesmodel.h"
#include "platform/userdefaults.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int margin = 4;
constexpr int gap = 2;
// Without a width yet (before the first layout) rows are measured for this one.
constexpr int fallbackWidth = 240;
} // namespace

QuickNoteDelegate::QuickNoteDelegate(const UserDefaults &defaults, QObject *parent)
    : QStyledItemDelegate(parent), defaults_(defaults)
{
}

QFont QuickNoteDelegate::titleFont(const QFont &base) const
{
    QFont font = base;
    font.setBold(true);
    const qint64 size = defaults_.integerForKey(QStringLiteral("NOTES_DISPLAY_DATE_FONT_SIZE"));
    if (size > 0 && size < 200)
        font.setPointSize(int(size));
    return font;
}

QFont QuickNoteDelegate::textFont(const QFont &base) const
{
    QFont font = base;
    const qint64 size = defaults_.integerForKey(QStringLiteral("NOTES_DISPLAY_TEXT_FONT_SIZE"));
    if (size > 0 && size < 200)
        font.setPointSize(int(size));
    return font;
}

QuickNoteDelegate::Layout QuickNoteDelegate::layoutFor(const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    Layout layout;
    // Rows wrap to the list's width, whatever rectangle the view asks about.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    int available = view ? view->viewport()->width() : option.rect.width();
    if (available <= 0)
        available = fallbackWidth;
    const int width = qMax(40, available - 2 * margin);
    const QString title = index.data(QuickNotesModel::TitleRole).toString();
    QString text = index.data(QuickNotesModel::TextRole).toString();
    if (text.size() > shownCharacters)
        text = text.left(shownCharacters) + QChar(0x2026);
    layout.shownText = text;
    const QFontMetrics titleMetrics(titleFont(option.font));
    const QFontMetrics textMetrics(textFont(option.font));
    const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
    const QRect titleBounds = titleMetrics.boundingRect(QRect(0, 0, width, 100000), flags, title);
    const QRect textBounds =
        text.isEmpty() ? QRect()
                       : textMetrics.boundingRect(QRect(0, 0, width, 100000), flags, text);
    const QPoint origin = option.rect.topLeft() + QPoint(margin, margin);
    layout.width = available;
    layout.title = QRect(origin, QSize(width, titleBounds.height()));
    layout.text =
        QRect(origin + QPoint(0, titleBounds.height() + gap), QSize(width, textBounds.height()));
    layout.height = margin + titleBounds.height() + gap + textBounds.height() + margin;
    return layout;
}

void QuickNoteDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const Layout layout = layoutFor(option, index);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop;
    painter->setFont(titleFont(option.font));
    painter->drawText(layout.title, flags, index.data(QuickNotesModel::TitleRole).toString());
    painter->setFont(textFont(option.font));
    painter->drawText(layout.text, flags, layout.shownText);
    painter->restore();
}

QSize QuickNoteDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const Layout layout = layoutFor(option, index);
    return QSize(layout.width, layout.height);
}
