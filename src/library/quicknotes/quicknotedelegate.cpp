/*
 * Draws each quick note as a bold title with its text wrapped beneath it, and reports the row
 * height that this drawing needs. sizeHint and paint both go through layoutFor, which measures the
 * title and the possibly shortened text at the list's width. The height a view reserves therefore
 * matches what paint later lays out again at the same widths. Font sizes are read from user
 * defaults on every call, so a changed setting shows at the next layout. layOut is the one
 * line-breaking routine behind measuring, painting and wrappedLines.
 */
#include "library/quicknotes/quicknotedelegate.h"

#include "library/quicknotes/quicknotesmodel.h"
#include "platform/userdefaults.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
// Space on every side of a row's content; the content width is the row width less two margins.
constexpr int margin = 4;
// Vertical space between the title block and the text block.
constexpr int gap = 2;
// Without a width yet (before the first layout) rows are measured for this one.
constexpr int fallbackWidth = 240;
} // namespace

QuickNoteDelegate::QuickNoteDelegate(const UserDefaults &defaults, QObject *parent)
    : QStyledItemDelegate(parent), defaults_(defaults)
{
}

// Bold copy of the view's font. The stored size is used only when it lies between 1 and 199
// points; otherwise the view's own size stays, so a zero or absurd setting changes nothing.
QFont QuickNoteDelegate::titleFont(const QFont &base) const
{
    QFont font = base;
    font.setBold(true);
    const qint64 size = defaults_.integerForKey(QStringLiteral("NOTES_DISPLAY_DATE_FONT_SIZE"));
    if (size > 0 && size < 200)
        font.setPointSize(int(size));
    return font;
}

// Same size rule as titleFont, without bold.
QFont QuickNoteDelegate::textFont(const QFont &base) const
{
    QFont font = base;
    const qint64 size = defaults_.integerForKey(QStringLiteral("NOTES_DISPLAY_TEXT_FONT_SIZE"));
    if (size > 0 && size < 200)
        font.setPointSize(int(size));
    return font;
}

// Newlines become Unicode line separators, which QTextLayout treats as forced breaks. Every line
// gets the full width and sits one lineSpacing below the one before, so the answer is the line
// count times lineSpacing, rounded up: three lines at a spacing of 15.4 give ceil(46.2) = 47.
int QuickNoteDelegate::layOut(QTextLayout &layout, const QString &text, const QFont &font,
                              int width)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option(Qt::AlignLeft);
    // Words stay whole; only a word wider than the line is broken.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += metrics.lineSpacing();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

// Built on layOut, so the lines it answers are the ones paint would draw; each entry is the slice
// of the laid-out text that one line covers.
QStringList QuickNoteDelegate::wrappedLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout;
    layOut(layout, text, font, width);
    QStringList lines;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        lines.append(layout.text().mid(line.textStart(), line.textLength()));
    }
    return lines;
}

// Example: a viewport 300 wide gives a content width of 292. A one-line title at spacing 17 and a
// three-line text at spacing 15 then give a height of 4 + 17 + 2 + 45 + 4 = 72. Below 48 pixels of
// width, text is still laid out 40 wide.
QuickNoteDelegate::Layout QuickNoteDelegate::layoutFor(const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    Layout layout;
    // Rows wrap to the list's width, whatever rectangle the view asks about.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    int available = view ? view->viewport()->width() : option.rect.width();
    // With no viewport width yet, rows are measured at fallbackWidth rather than at zero.
    if (available <= 0)
        available = fallbackWidth;
    const int width = qMax(40, available - 2 * margin);
    QString text = index.data(QuickNotesModel::TextRole).toString();
    // Text beyond shownCharacters is cut and an ellipsis is added, which bounds the layout work
    // per row; paint draws this shortened text too.
    if (text.size() > shownCharacters)
        text = text.left(shownCharacters) + QChar(0x2026);
    // One layout object serves both measurements, since layOut sets its text anew each time.
    QTextLayout measure;
    const int titleHeight = layOut(measure, index.data(QuickNotesModel::TitleRole).toString(),
                                   titleFont(option.font), width);
    // An empty text takes no height, so a title-only row is margin, title, gap and margin.
    const int textHeight = text.isEmpty() ? 0 : layOut(measure, text, textFont(option.font), width);
    layout.shownText = text;
    const QPoint origin = option.rect.topLeft() + QPoint(margin, margin);
    // The row claims the whole available width, margins included.
    layout.width = available;
    layout.title = QRect(origin, QSize(width, titleHeight));
    layout.text = QRect(origin + QPoint(0, titleHeight + gap), QSize(width, textHeight));
    layout.height = margin + titleHeight + gap + textHeight + margin;
    return layout;
}

void QuickNoteDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // The style draws background, selection and focus from a copy with its text removed, so only
    // the delegate's own title and text appear.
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
    // Selected rows use the highlighted text colour of the active or inactive group, so the text
    // stays readable on the selection.
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // Clipping keeps text that outgrows a stale row height from painting over the next row.
    painter->setClipRect(option.rect);
    QTextLayout title;
    // Laid out again at the measured widths, so the line breaks match the ones layoutFor counted.
    layOut(title, index.data(QuickNotesModel::TitleRole).toString(), titleFont(option.font),
           layout.title.width());
    title.draw(painter, layout.title.topLeft());
    if (!layout.shownText.isEmpty()) {
        QTextLayout text;
        layOut(text, layout.shownText, textFont(option.font), layout.text.width());
        text.draw(painter, layout.text.topLeft());
    }
    painter->restore();
}

// Uses the same layout as paint, so the reserved height fits what is drawn.
QSize QuickNoteDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const Layout layout = layoutFor(option, index);
    return QSize(layout.width, layout.height);
}
