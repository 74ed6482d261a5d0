#pragma once

#include "editor/lineindex.h"
#include "editor/linenumberlayout.h"
#include "editor/linenumbermarker.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

// Not registered and written by nothing of ours; a missing value means NO.
inline constexpr char prefsThinThickLineGutters[] = "prefsThinThickLineGutters";

// The line-number ruler beside an editor: numbers the text's lines (paragraphs) next
// to each line's first display row, widens itself to fit the largest number, and can
// show markers against single lines. It sits left of the client's viewport; the
// client makes room for it with its viewport margins when ruleThicknessChanged()
// arrives.
//
// Font and colours follow the editor settings at every paint, so a changed setting
// shows at the next redraw; set properties override them.
class MarkerLineNumberView : public QWidget
{
    Q_OBJECT

public:
    explicit MarkerLineNumberView(QPlainTextEdit *client);
    ~MarkerLineNumberView() override;

    void setClientView(QPlainTextEdit *client);

    // What the editor's layout step asks of its ruler: the dark background when the
    // appearance is dark, shown when EditorShowLineGutters is set, and a width that
    // fits the current font.
    void setupForEditorLayout();
    static bool isDarkAppearance(const QWidget *widget);

    // --- the index
    void invalidateLineIndicesFromCharacterIndex(qsizetype characterIndex);
    const QList<qsizetype> &lineIndices();

    // --- width
    qreal requiredThickness();
    void setRuleThickness(int thickness);
    qreal margin() const { return linegutterMargins_; }

    // --- appearance; an invalid colour or no font set means the default is used
    QFont numberFont() const;
    QColor textColor() const;
    QColor alternateTextColor() const;
    // No background colour: nothing is filled and no separator is drawn.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor &colour)
    {
        backgroundColor_ = colour;
        update();
    }
    static QFont defaultFont();
    QColor defaultTextColor() const;
    static QColor defaultAlternateTextColor() { return Qt::white; }

    // The numbers shown now, each with its row.
    QList<LineNumberLayout::Label> visibleLabels();
    // The visible characters, from the start of the first visible row.
    std::pair<qsizetype, qsizetype> visibleCharacterRange() const;
    // The first display row of a character, in ruler coordinates.
    std::optional<QRectF> rowOfCharacter(qsizetype characterIndex) const;

    // ---- For tests only: nothing in the program calls these ----
    // 1-based line whose first display row covers `y` (ruler coordinates), if any.
    std::optional<int> lineNumberForLocation(qreal y);
    // Markers, kept under their line number (the program sets none).
    std::optional<LineNumberMarker> markerAtLine(int lineNumber) const;
    void addMarker(const LineNumberMarker &marker);
    void removeMarker(const LineNumberMarker &marker);
    void setMarkers(const QList<LineNumberMarker> &markers);

Q_SIGNALS:
    void ruleThicknessChanged(int thickness);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged(int position, int removed, int added);
    void adjustThickness();
    void placeBesideViewport();
    QString clientText() const;

    QPointer<QPlainTextEdit> client_;
    QList<QMetaObject::Connection> clientConnections_;
    LineIndex index_;
    QMap<int, LineNumberMarker> linesToMarkers_; // 0-based line -> marker
    QFont font_;
    bool hasFont_ = false;
    QColor textColor_;
    QColor alternateTextColor_;
    QColor backgroundColor_;
    qreal linegutterMargins_ = 10.0;
    // The width is changed on the next pass of the event loop, never while painting.
    QTimer thicknessTimer_;
};
