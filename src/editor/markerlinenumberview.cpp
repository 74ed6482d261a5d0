/*
 * Draws a line-number ruler beside a QPlainTextEdit, numbering each text line at its first display
 * row and drawing a tag on lines that carry a marker. A LineIndex holds the character offsets
 * where lines start; document edits either shift it or invalidate it from the edit on, and
 * lineIndices() rebuilds it lazily from the client's text. The width follows the digit count of
 * the line total and is applied through a zero-interval single-shot timer, and setRuleThickness
 * emits ruleThicknessChanged so the client can make room. An event filter on the viewport keeps
 * the ruler placed just left of it.
 */
#include "editor/markerlinenumberview.h"

#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorview.h"
#include "editor/linenumberlayout.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace K = EditorSettingKeys;

namespace {
// This decides whether the gutter borrows the editor's own font and text colour instead of its own
// label defaults.
bool sameAsText()
{
    return UserDefaults::standard().boolForKey(
        QString::fromLatin1(K::EditorLineGutterColorFontSameAsText));
}

// Falls back to the application palette's text colour when the stored setting is missing or does
// not unarchive to a colour.
QColor editorTextColour()
{
    const QByteArray data =
        UserDefaults::standard().dataForKey(QString::fromLatin1(K::TextViewFontColor));
    if (const auto colour = ArchivedValues::unarchiveColor(data))
        return *colour;
    return QApplication::palette().color(QPalette::Text);
}

// The small label size of the desktop's smallest controls.
constexpr qreal labelPoints = 9.0;

// The tag is drawn inside the image rectangle, inset one pixel on the left, right and bottom and
// two at the top. Its point touches the right edge at the vertical centre, and its slanted edges
// begin five pixels in from the right.
void drawMarker(QPainter &painter, const QRectF &image)
{
    // A tag pointing right, with rounded corners on the left.
    const QRectF r(image.left() + 1, image.top() + 2, image.width() - 2, image.height() - 3);
    const qreal radius = 3.0;
    QPainterPath path;
    path.moveTo(r.right(), r.center().y());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.left() + radius, r.top());
    // Each arcTo sweeps a quarter circle of the corner radius, turning one straight edge into the
    // next.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 90, 90);
    path.lineTo(r.left(), r.bottom() - radius);
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 180, 90);
    path.lineTo(r.right() - 5, r.bottom());
    path.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.0f, 0.44f, 0.8f), 2.0));
    painter.setBrush(QColor::fromRgbF(0.003f, 0.56f, 0.85f));
    painter.drawPath(path);
}
} // namespace

MarkerLineNumberView::MarkerLineNumberView(QPlainTextEdit *client) : QWidget(client)
{
    // The margins are chosen once here from the thin-gutter preference. The first resize happens
    // before any client is attached, so it counts zero lines.
    linegutterMargins_ = LineNumberLayout::marginForThinGutters(
        UserDefaults::standard().boolForKey(QString::fromLatin1(prefsThinThickLineGutters)));
    // With a zero interval and single shot, several starts within one event-loop pass collapse
    // into a single adjustThickness call.
    thicknessTimer_.setSingleShot(true);
    thicknessTimer_.setInterval(0);
    connect(&thicknessTimer_, &QTimer::timeout, this, &MarkerLineNumberView::adjustThickness);
    resize(int(requiredThickness()), 0);
    setClientView(client);
}

// The client's viewport may be gone already when the client deletes its children;
// Qt drops the event filter of a deleted object by itself.
MarkerLineNumberView::~MarkerLineNumberView() = default;

void MarkerLineNumberView::setClientView(QPlainTextEdit *client)
{
    // Re-attaching the client that is already wired does nothing, which keeps connections from
    // doubling.
    if (client == client_ && !clientConnections_.isEmpty())
        return;
    for (const QMetaObject::Connection &connection : std::as_const(clientConnections_))
        disconnect(connection);
    clientConnections_.clear();
    if (client_ && client_ != client)
        client_->viewport()->removeEventFilter(this);
    client_ = client;
    // The stored line starts belonged to the previous text, so the index is emptied even when the
    // new client is null.
    index_.invalidateAll();
    if (!client)
        return;
    QTextDocument *document = client->document();
    clientConnections_ << connect(
        document, &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) { textChanged(position, removed, added); });
    // Wrapping changes with the width: the rows move without an edit.
    clientConnections_ << connect(document->documentLayout(), &QAbstractTextDocumentLayout::update,
                                  this, [this] { update(); });
    clientConnections_ << connect(client->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                  [this] { update(); });
    client->viewport()->installEventFilter(this);
    placeBesideViewport();
    // The width is fitted to the new text on the next event-loop pass.
    thicknessTimer_.start();
}

void MarkerLineNumberView::setupForEditorLayout()
{
    // Darkness is judged from the client's palette when there is one. An invalid QColor turns off
    // both the background fill and the separator.
    setBackgroundColor(isDarkAppearance(client_ ? static_cast<QWidget *>(client_) : this)
                           ? QColor(Qt::black)
                           : QColor());
    setVisible(UserDefaults::standard().boolForKey(QString::fromLatin1(K::EditorShowLineGutters)));
    // The font may have changed with the settings.
    adjustThickness();
    placeBesideViewport();
    update();
}

bool MarkerLineNumberView::isDarkAppearance(const QWidget *widget)
{
    // A window colour whose lightness is below 128, on Qt's 0 to 255 scale, counts as dark.
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

QString MarkerLineNumberView::clientText() const
{
    // The editor keeps its text at hand, change by change; reading a long note out of
    // the document at every keystroke would not keep up. Either way every position is
    // the document's: a block separator is one character.
    if (const auto *editor = qobject_cast<const EditorView *>(client_.data()))
        return editor->string();
    return client_ ? client_->document()->toRawText() : QString();
}

// ---------------------------------------------------------------- index

void MarkerLineNumberView::textChanged(int position, int removed, int added)
{
    // Typing within a line moves the lines after it; only another edit (or a large
    // one, which is not worth comparing) has the index rebuilt from it on.
    constexpr int followedEdit = 4096;
    // A piece of a long edit going in (a paste, a Replace All) is part of a large
    // one; the view's text is whole only once all of it is in.
    const auto *editor = qobject_cast<const EditorView *>(client_.data());
    // The index is shifted in place only for small edits, while it is valid and no long edit is
    // arriving. If followEdit refuses, or any other case holds, line starts from the edit position
    // on are dropped and rebuilt at the next lineIndices() call. For example, a 5000-character
    // paste exceeds 4096 and goes straight to invalidation.
    if (removed + added > followedEdit || !index_.isValid() ||
        (editor && editor->isEditGoingIn()) ||
        !index_.followEdit(clientText(), position, removed, added))
        invalidateLineIndicesFromCharacterIndex(position);
    update();
    // A change in the line count may need more or fewer digits.
    thicknessTimer_.start();
}

void MarkerLineNumberView::invalidateLineIndicesFromCharacterIndex(qsizetype characterIndex)
{
    index_.invalidateLineIndicesFromCharacterIndex(characterIndex);
}

const QList<qsizetype> &MarkerLineNumberView::lineIndices()
{
    // Rebuilding happens lazily here, and this can run during painting. So a width that is more
    // than one pixel off is only scheduled on the timer, not applied now.
    if (!index_.isValid()) {
        index_.calculateLines(clientText());
        const qreal needed = requiredThickness();
        if (std::abs(needed - width()) > 1.0)
            thicknessTimer_.start();
    }
    return index_.lineIndices(QString());
}

std::optional<int> MarkerLineNumberView::lineNumberForLocation(qreal y)
{
    // Only the visible labels are searched, so a y outside the shown rows gives no result; the
    // number returned is 1-based.
    for (const LineNumberLayout::Label &label : visibleLabels()) {
        if (y >= label.row.top() && y < label.row.bottom())
            return int(label.line + 1);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- width

qreal MarkerLineNumberView::requiredThickness()
{
    const qsizetype lines = client_ ? lineIndices().size() : 0;
    // The width is measured on a string of '8's, as long as digitCount gives for the line total,
    // in the number font; the layout then adds the margins.
    const QString digits(LineNumberLayout::digitCount(lines), QLatin1Char('8'));
    const qreal width = QFontMetricsF(numberFont()).horizontalAdvance(digits);
    return EditorDefaults::pixelsForPoints(
        LineNumberLayout::requiredThickness(width, linegutterMargins_));
}

void MarkerLineNumberView::setRuleThickness(int thickness)
{
    // Returning early keeps an unchanged width from re-placing the view or emitting
    // ruleThicknessChanged.
    if (thickness == width())
        return;
    resize(thickness, height());
    placeBesideViewport();
    update();
    Q_EMIT ruleThicknessChanged(thickness);
}

void MarkerLineNumberView::adjustThickness()
{
    // A ruler switched off needs no line count; counting the lines of a long note
    // after every keystroke would slow typing down for nothing.
    if (isHidden())
        return;
    const qreal needed = requiredThickness();
    // A difference of one pixel or less is tolerated, and a larger need is rounded up. For
    // example, a need of 30.4 leaves a width of 30 or 31 as it is, while a need of 31.2 against a
    // width of 29 becomes 32.
    if (std::abs(needed - width()) > 1.0)
        setRuleThickness(int(std::ceil(needed)));
}

void MarkerLineNumberView::placeBesideViewport()
{
    if (!client_)
        return;
    const QRect viewport = client_->viewport()->geometry();
    // The viewport's geometry is in the client's coordinates, which are the ruler's parent
    // coordinates when the ruler was created with that client. The ruler spans the viewport's
    // height and ends at its left edge.
    setGeometry(viewport.left() - width(), viewport.top(), width(), viewport.height());
}

bool MarkerLineNumberView::eventFilter(QObject *watched, QEvent *event)
{
    // Only resize and move events of the current client's viewport matter, and the event is passed
    // on either way.
    if (client_ && watched == client_->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeBesideViewport();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- appearance

QFont MarkerLineNumberView::defaultFont()
{
    const UserDefaults &defaults = UserDefaults::standard();
    // With the same-as-text setting, the editor's font style and size are used; otherwise it is
    // the application font's family at the fixed label size.
    if (sameAsText())
        return EditorDefaults::fontForSettings(
            defaults.stringForKey(QString::fromLatin1(K::TextViewFontStyle)),
            qreal(defaults.integerForKey(QString::fromLatin1(K::TextViewFontSize))));
    return EditorDefaults::fontForSettings(QApplication::font().family(), labelPoints);
}

QColor MarkerLineNumberView::defaultTextColor() const
{
    if (sameAsText())
        return editorTextColour();
    // Qt's light grey is used on a dark appearance, and a fixed RGB value otherwise.
    return isDarkAppearance(client_ ? static_cast<const QWidget *>(client_.data()) : this)
               ? QColor(Qt::lightGray)
               : QColor::fromRgbF(0.42f, 0.42f, 0.42f, 1.0f);
}

QFont MarkerLineNumberView::numberFont() const
{
    return hasFont_ ? font_ : defaultFont();
}

QColor MarkerLineNumberView::textColor() const
{
    return textColor_.isValid() ? textColor_ : defaultTextColor();
}

QColor MarkerLineNumberView::alternateTextColor() const
{
    return alternateTextColor_.isValid() ? alternateTextColor_ : defaultAlternateTextColor();
}

// ---------------------------------------------------------------- markers

std::optional<LineNumberMarker> MarkerLineNumberView::markerAtLine(int lineNumber) const
{
    const auto found = linesToMarkers_.constFind(lineNumber - 1);
    if (found == linesToMarkers_.cend())
        return std::nullopt;
    return *found;
}

void MarkerLineNumberView::addMarker(const LineNumberMarker &marker)
{
    // A second marker on the same line replaces the first.
    linesToMarkers_.insert(marker.lineNumber - 1, marker);
    update();
}

void MarkerLineNumberView::removeMarker(const LineNumberMarker &marker)
{
    // Only the line number is used, so any marker on that line is removed.
    linesToMarkers_.remove(marker.lineNumber - 1);
    update();
}

void MarkerLineNumberView::setMarkers(const QList<LineNumberMarker> &markers)
{
    linesToMarkers_.clear();
    // Each addMarker also calls update(), and Qt merges these calls into one repaint.
    for (const LineNumberMarker &marker : markers)
        addMarker(marker);
    update();
}

// ---------------------------------------------------------------- drawing

QList<LineNumberLayout::Label> MarkerLineNumberView::visibleLabels()
{
    if (!client_)
        return {};
    const QList<qsizetype> &starts = lineIndices();
    const auto [first, last] = visibleCharacterRange();
    // Only line starts between the first and last visible characters get labels, and
    // rowOfCharacter supplies each label's rectangle.
    return LineNumberLayout::labelsForVisibleRange(
        starts, first, last, [this](qsizetype c) { return rowOfCharacter(c); });
}

std::pair<qsizetype, qsizetype> MarkerLineNumberView::visibleCharacterRange() const
{
    if (!client_)
        return {0, 0};
    // The view lays out only what it shows: it is asked, in its own coordinates.
    QTextDocument *document = client_->document();
    const QSize size = client_->viewport()->size();
    // characterCount includes the document's closing paragraph separator, so the last valid
    // position is one less.
    const qsizetype last = document->characterCount() - 1;
    // The hit at the viewport's top-left corner may land partway into a row; it is clamped into
    // the document.
    qsizetype first =
        std::clamp<qsizetype>(client_->cursorForPosition(QPoint(0, 0)).position(), 0, last);
    // From the start of the row the hit falls in.
    const QTextBlock block = document->findBlock(int(first));
    if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) {
        const QTextLine line = block.layout()->lineForTextPosition(int(first - block.position()));
        // first is moved back to the start of its display row, so the top row is measured from its
        // beginning rather than from the hit.
        if (line.isValid())
            first = block.position() + line.textStart();
    }
    // The bottom-right hit is kept at or after first. The returned end is one past it, so the
    // range is half-open; for example, first 0 and a hit at 120 give {0, 121}.
    const qsizetype end = std::clamp<qsizetype>(
        client_->cursorForPosition(QPoint(size.width(), size.height())).position(), first, last);
    return {first, end + 1};
}

std::optional<QRectF> MarkerLineNumberView::rowOfCharacter(qsizetype characterIndex) const
{
    if (!client_)
        return std::nullopt;
    const QTextBlock block = client_->document()->findBlock(int(characterIndex));
    if (!block.isValid())
        return std::nullopt;
    QTextCursor at(block);
    at.setPosition(int(characterIndex));
    // The caret's rectangle there is the row's, in the view's coordinates.
    const QRect caret = client_->cursorRect(at);
    // A caret with no height gives no row.
    if (caret.height() <= 0)
        return std::nullopt;
    // The row spans the ruler's full width and takes only its vertical extent from the caret.
    return QRectF(0, caret.top(), width(), caret.height());
}

void MarkerLineNumberView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    if (backgroundColor_.isValid()) {
        painter.fillRect(bounds, backgroundColor_);
        const QColor separator =
            sameAsText() ? editorTextColour() : QColor::fromRgbF(0.58f, 0.58f, 0.58f, 1.0f);
        painter.setPen(QPen(separator, 3.0));
        // The separator runs along the right edge, slanted by half a pixel over its height.
        painter.drawLine(QPointF(bounds.right(), bounds.bottom()),
                         QPointF(bounds.right() - 0.5, bounds.top()));
    }
    const QList<LineNumberLayout::Label> labels = visibleLabels();

    const QFont font = numberFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const qreal rulerWidth = width();
    const QSizeF markerSize(rulerWidth, LineNumberLayout::markerHeight);
    for (const LineNumberLayout::Label &label : labels) {
        // label.line is 0-based, the same as the marker keys; the printed number adds one.
        const auto marker = linesToMarkers_.constFind(int(label.line));
        const bool marked = marker != linesToMarkers_.cend();
        if (marked) {
            // The marker's own imageOrigin y is passed along with the row to place the tag.
            const QPointF at = LineNumberLayout::markerPosition(label.row, rulerWidth, markerSize,
                                                                marker->imageOrigin.y());
            // save and restore keep drawMarker's antialiasing, pen and brush from reaching the
            // numbers.
            painter.save();
            drawMarker(painter, QRectF(at, markerSize));
            painter.restore();
        }
        const QString number = QString::number(label.line + 1);
        const QSizeF size(metrics.horizontalAdvance(number), metrics.height());
        const QRectF box =
            LineNumberLayout::numberRect(label.row, rulerWidth, size, linegutterMargins_);
        // Numbers on a marked line are drawn in the alternate colour, over the tag.
        painter.setPen(marked ? alternateTextColor() : textColor());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, number);
    }
}
