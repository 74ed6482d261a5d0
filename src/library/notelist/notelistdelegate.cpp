#include "library/notelist/notelistdelegate.h"

#include "library/notefile/colorlabel.h"
#include "library/notelist/notelistmodel.h"
#include "library/notelist/noterowbuilder.h"
#include "platform/stringstable.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

QFont infoFontOfSize(double pointSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, int(pointSize + 0.5)));
    return font;
}

// `font`, made smaller where its lines are taller than `slot`.
QFont fittedFont(QFont font, double slot)
{
    while (font.pixelSize() > 1) {
        const QFontMetricsF metrics(font);
        if (metrics.ascent() + metrics.descent() <= slot)
            break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

// The baseline of a line set in the middle of the slot that starts at `top`.
double baselineInSlot(const QFontMetricsF &metrics, double top, double slot)
{
    const double height = metrics.ascent() + metrics.descent();
    return top + qMax(0.0, (slot - height) / 2) + metrics.ascent();
}

} // namespace

NoteListDelegate::NoteListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QFont NoteListDelegate::titleFont(double pointSize)
{
    // The sizes are the row arithmetic's points: one point per pixel, as on the
    // desktop the settings come from.
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, int(pointSize + 0.5)));
    font.setBold(true);
    return font;
}

QSizeF NoteListDelegate::paperclipSize(const QFontMetricsF &titleMetrics)
{
    const double height = qMax(6.0, titleMetrics.ascent());
    return QSizeF(height * 0.45, height);
}

void NoteListDelegate::paintPaperclip(QPainter *painter, const QRectF &box, const QColor &color)
{
    // A wire bent back on itself twice: inner loop at the bottom, wide loop at the top,
    // outer loop at the bottom again.
    const double x = box.left();
    const double y = box.top();
    const double w = box.width();
    const double h = box.height();
    QPainterPath wire;
    wire.moveTo(x + 0.7 * w, y + 0.35 * h);
    wire.lineTo(x + 0.7 * w, y + h - 0.3 * w);
    wire.arcTo(QRectF(x + 0.3 * w, y + h - 0.5 * w, 0.4 * w, 0.4 * w), 0, -180);
    wire.lineTo(x + 0.3 * w, y + 0.5 * w);
    wire.arcTo(QRectF(x + 0.3 * w, y + 0.15 * w, 0.7 * w, 0.7 * w), 180, -180);
    wire.lineTo(x + w, y + h - 0.5 * w);
    wire.arcTo(QRectF(x, y + h - w, w, w), 0, -180);
    wire.lineTo(x, y + 0.4 * h);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color, qMax(1.0, h / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(wire);
    painter->restore();
}

QSize NoteListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const NoteListModel *>(index.model());
    const int height = model ? int(model->rowHeight() + 0.5) : 40;
    return QSize(option.rect.width(), height);
}

void NoteListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const auto *model = qobject_cast<const NoteListModel *>(index.model());
    if (!model)
        return;
    const NoteRowSettings &settings = model->settings();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    const QPalette &palette = option.palette;
    if (selected)
        painter->fillRect(option.rect, palette.color(QPalette::Highlight));
    const QColor textColor = selected ? QColor(Qt::white) : palette.color(QPalette::Text);
    const QColor infoColor =
        selected ? QColor(Qt::white) : palette.color(QPalette::PlaceholderText);

    QRect area = option.rect.adjusted(6, 2, -6, -2);
    if (index.data(NoteListModel::DeletedRole).toBool()) {
        const QFont deleted = titleFont(12);
        painter->setFont(deleted);
        painter->setPen(textColor);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          QStringLiteral("%1\n%2").arg(
                              index.data(NoteListModel::TitleRole).toString(),
                              StringsTable::text(QStringLiteral("Localizable"),
                                                 QStringLiteral("FILE_HAS_BEEN_DELETED"))));
        painter->restore();
        return;
    }

    // The row's height is fixed: the title's slot of T + 5 and one slot per info line.
    // Each line is set in the middle of its slot in a font that fits it, so that no
    // line is cut by the row's edge or shown in half.
    const double top = option.rect.top();
    const double titleSlot = settings.titleFontSize + 5;
    const double pitch =
        settings.infoFontSize < 13 ? settings.infoFontSize + 3 : settings.infoFontSize + 4;
    const QFont bold = fittedFont(titleFont(settings.titleFontSize), titleSlot);
    const QFont info = fittedFont(infoFontOfSize(settings.infoFontSize), pitch);

    painter->setFont(bold);
    const QFontMetricsF titleMetrics(bold);
    const double titleBaseline = baselineInSlot(titleMetrics, top, titleSlot);
    double x = area.left();
    const int dot = index.data(NoteListModel::DotLabelRole).toInt();
    if (dot) {
        painter->setPen(ColorLabel::color(dot));
        const QString mark = QStringLiteral("\u25C9 ");
        painter->drawText(QPointF(x, titleBaseline), mark);
        x += titleMetrics.horizontalAdvance(mark);
    }
    painter->setPen(textColor);
    QString title = index.data(NoteListModel::DisplayTitleRole).toString();
    // The attachment mark is drawn, not written: no font the desktop is sure to have
    // holds the paperclip character.
    const QString mark = NoteRowBuilder::paperclipMark();
    const bool attached = title.endsWith(mark);
    if (attached)
        title.chop(mark.size());
    const QSizeF clip = paperclipSize(titleMetrics);
    const double gap = titleMetrics.horizontalAdvance(QLatin1Char(' '));
    const double room = area.right() - x - (attached ? gap + clip.width() : 0.0);
    const QString shown = titleMetrics.elidedText(title, Qt::ElideRight, qMax(0.0, room));
    painter->drawText(QPointF(x, titleBaseline), shown);
    if (attached) {
        const double left = x + titleMetrics.horizontalAdvance(shown) + gap;
        paintPaperclip(painter, QRectF(QPointF(left, titleBaseline - clip.height()), clip),
                       textColor);
    }

    painter->setFont(info);
    painter->setPen(infoColor);
    const QFontMetricsF infoMetrics(info);
    double slot = top + titleSlot;
    const double bottom = top + option.rect.height();
    const auto roomForALine = [&] { return slot + pitch <= bottom + 0.01; };
    QStringList lines;
    const QString created = index.data(NoteListModel::CreatedRole).toString();
    if (!created.isEmpty())
        lines << created << index.data(NoteListModel::ModifiedRole).toString();
    for (const QString &line : std::as_const(lines)) {
        if (!roomForALine())
            break;
        painter->drawText(QPointF(area.left() + 12, baselineInSlot(infoMetrics, slot, pitch)),
                          infoMetrics.elidedText(line, Qt::ElideRight, area.width() - 12));
        slot += pitch;
    }
    QString preview = index.data(NoteListModel::PreviewRole).toString();
    if (!preview.isEmpty()) {
        preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Wrapped at the row's width into as many lines as it has slots left; the
        // last one shown ends in an ellipsis when more text follows.
        QTextLayout layout(preview, info);
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        while (roomForALine()) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            slot += pitch;
            const bool last = !roomForALine();
            const QString text = last ? infoMetrics.elidedText(preview.mid(line.textStart()),
                                                               Qt::ElideRight, area.width())
                                      : preview.mid(line.textStart(), line.textLength());
            painter->drawText(
                QPointF(area.left(), baselineInSlot(infoMetrics, slot - pitch, pitch)), text);
        }
        layout.endLayout();
    }
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}
