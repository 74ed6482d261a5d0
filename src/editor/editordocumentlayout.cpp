/*
 * Lays out the editor's text blocks by the paragraph formats that the plain-text layout ignores.
 * The base class still decides when a block is laid out. blockBoundingRect asks laidOutHere
 * whether the block's lines sit where geometryOf and lineWidth would put them, and if they do not,
 * layOut places them again. documentChanged lays out a single edited block itself; it hands any
 * other change, and any change after the block count moved, to the base class, recording the count
 * the base class saw.
 */
#include "editor/editordocumentlayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace {
// How far a line's successor starts below it: its height, and the distance a
// block's line spacing adds.
qreal advance(const QTextLine &line, qreal spacing)
{
    return std::ceil(line.height()) + spacing;
}
} // namespace

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document,
                                           std::function<qreal()> wrapWidth)
    : QPlainTextDocumentLayout(document), wrapWidth_(std::move(wrapWidth))
{
}

qreal EditorDocumentLayout::lineWidth(const Geometry &geometry, int line) const
{
    qreal width = wrapWidth_ ? wrapWidth_() : 0;
    if (width <= 0)
        width = qreal(INT_MAX); // no wrapping
    width -= geometry.left + geometry.right + (line == 0 ? geometry.indent : 0);
    return std::max<qreal>(1, width);
}

EditorDocumentLayout::Geometry EditorDocumentLayout::geometryOf(const QTextBlock &block) const
{
    const QTextDocument *doc = document();
    const QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    const QTextBlockFormat format = block.blockFormat();
    const qreal margin = doc->documentMargin();
    Geometry geometry;
    geometry.left = frame.leftMargin();
    geometry.right = frame.rightMargin();
    geometry.indent = format.textIndent();
    // Only a fixed line distance adds spacing; any other line-height type adds nothing.
    geometry.spacing =
        format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0;
    // The block's space before it sits inside its own rect, above its first line. The first block
    // also gets the amount by which the root frame's top margin exceeds the document margin: 30
    // against 4 adds 26.
    geometry.firstLineTop = format.topMargin();
    // The view itself keeps the document margin above the first block and the
    // layout below the last; the insets beyond it are ours.
    if (block.blockNumber() == 0)
        geometry.firstLineTop += std::max<qreal>(0, frame.topMargin() - margin);
    if (!block.next().isValid())
        geometry.bottom = std::max<qreal>(0, frame.bottomMargin() - margin);
    return geometry;
}

bool EditorDocumentLayout::laidOutHere(const QTextBlock &block, const Geometry &geometry) const
{
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return false;
    if (layout->textOption().alignment() != alignmentOf(block))
        return false;
    const QTextLine first = layout->lineAt(0);
    if (first.y() != geometry.firstLineTop || first.width() != lineWidth(geometry, 0))
        return false;
    // The first line's x is compared only for left, justified or unset horizontal alignment.
    // Centred or right-aligned lines start wherever their text puts them.
    if ((alignmentOf(block) & Qt::AlignHorizontal_Mask & ~Qt::AlignJustify & ~Qt::AlignLeft) == 0 &&
        first.x() != geometry.left + geometry.indent)
        return false;
    // The gap to the second line shows whether the current spacing was applied; later lines step
    // the same way.
    if (layout->lineCount() > 1 &&
        layout->lineAt(1).y() != first.y() + advance(first, geometry.spacing))
        return false;
    return true;
}

Qt::Alignment EditorDocumentLayout::alignmentOf(const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockAlignment)
               ? format.alignment()
               : document()->defaultTextOption().alignment();
}

void EditorDocumentLayout::layOut(const QTextBlock &block, const Geometry &geometry) const
{
    QTextDocument *doc = document();
    QTextLayout *layout = block.layout();
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(alignmentOf(block));
    layout->setTextOption(option);

    qreal top = geometry.firstLineTop;
    layout->beginLayout();
    for (int number = 0;; ++number) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const qreal indent = number == 0 ? geometry.indent : 0;
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth(geometry, number));
        line.setPosition(QPointF(geometry.left + indent, top));
        top += advance(line, geometry.spacing);
    }
    layout->endLayout();

    const int linesBefore = doc->lineCount();
    // The method is const to match its callers, so the block is cast to record its line count, and
    // a hidden block counts none. A changed total is announced so that views can update their
    // scroll range.
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != linesBefore)
        Q_EMIT const_cast<EditorDocumentLayout *>(this)->documentSizeChanged(documentSize());
}

QRectF EditorDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    const Geometry geometry = geometryOf(block);
    if (!laidOutHere(block, geometry))
        layOut(block, geometry);
    if (!block.isVisible())
        return {};
    const QTextLayout *layout = block.layout();
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    // The rect starts at 0, above firstLineTop, and runs through the last line's advance to the
    // bottom inset.
    const qreal height = last.y() + advance(last, geometry.spacing) + geometry.bottom;
    qreal width = wrapWidth_ ? wrapWidth_() : 0;
    if (width <= 0) {
        for (int i = 0; i < layout->lineCount(); ++i)
            width = std::max(width, layout->lineAt(i).x() + layout->lineAt(i).naturalTextWidth() +
                                        geometry.right);
    }
    return QRectF(0, 0, width, height);
}

QSizeF EditorDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    const qreal width = wrapWidth_ ? wrapWidth_() : 0;
    if (width > 0)
        size.setWidth(width);
    return size;
}

void EditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(from);
    // This is the last position the edit touched. Typing one character at 10 gives findBlock(10),
    // the same block as the start.
    const QTextBlock last = doc->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    // The shortcut needs a non-empty block and the block count the base class last saw. A block
    // added or removed, or -1 before the base class ever ran, sends the change to the base class.
    if (first.isValid() && first == last && first.length() > 0 &&
        doc->blockCount() == knownBlockCount_) {
        // The height measured before the new layout decides what gets repainted: only the block
        // when the height is unchanged, otherwise everything from above the document margin down,
        // since the blocks below have moved.
        const qreal before = blockBoundingRect(first).height();
        layOut(first, geometryOf(first));
        if (blockBoundingRect(first).height() == before)
            Q_EMIT updateBlock(first);
        else
            Q_EMIT update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    knownBlockCount_ = doc->blockCount();
}
