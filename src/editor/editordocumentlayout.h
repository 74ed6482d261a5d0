#pragma once

#include <QPlainTextDocumentLayout>

#include <functional>

// The note editor's layout: blocks are laid out when they are first shown, as by
// the plain-text layout it extends, so that an edit never lays out or moves the
// rest of a long note. On top of that it shows what the editor settings set in the
// document's formats: each block's line spacing (a fixed distance added to every
// line), space before the paragraph, first-line indent and alignment, and the
// text insets (the root frame's margins).
class EditorDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    // `wrapWidth` gives the width lines wrap at (the view's), 0 for no wrapping.
    EditorDocumentLayout(QTextDocument *document, std::function<qreal()> wrapWidth);

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    // As wide as the view when lines wrap at its width: the layout may have been
    // given a wider width, which must not make a horizontal scroll range.
    QSizeF documentSize() const override;

    // A layout made with a document built away from the window's thread has no view
    // to ask yet (it never lays out a line there); the view that takes the document
    // over gives its width here.
    void setWrapWidthSource(std::function<qreal()> wrapWidth) { wrapWidth_ = std::move(wrapWidth); }

protected:
    // An edit within one block lays out that block again, and nothing else: the
    // plain-text layout would, now and then, measure every block of the text to find
    // its widest line, which costs a long note a frame or more at one key.
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Geometry
    {
        qreal left = 0;
        qreal right = 0;
        qreal firstLineTop = 0;
        qreal indent = 0;
        qreal spacing = 0;
        qreal bottom = 0;
    };
    Geometry geometryOf(const QTextBlock &block) const;
    // Whether the block's lines are where this layout puts them (the plain-text
    // layout lays out some blocks itself, without the paragraph formats).
    std::function<qreal()> wrapWidth_;
    // The block count the plain-text layout last saw; -1 before it saw one.
    int knownBlockCount_ = -1;

    bool laidOutHere(const QTextBlock &block, const Geometry &geometry) const;
    void layOut(const QTextBlock &block, const Geometry &geometry) const;
    qreal lineWidth(const Geometry &geometry, int line) const;
    // The block's alignment, the document's when the block sets none.
    Qt::Alignment alignmentOf(const QTextBlock &block) const;
};
