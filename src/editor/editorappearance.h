#pragma once

#include "editor/caretmetrics.h"
#include "editor/quotestylepairs.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QTextBlockFormat>

#include <functional>
#include <optional>

class UserDefaults;

// What the editor settings ask of an editor's look and typing, read as values: the
// views apply them. An editor that keeps settings of its own (the full-screen one)
// reads through a key mapping; a key mapped to a null string reads as unset.
class EditorAppearance
{
public:
    using KeyMapping = std::function<QString(const char *editorKey)>;

    explicit EditorAppearance(UserDefaults &defaults, KeyMapping keyFor = {});

    QString key(const char *editorKey) const;
    QColor colour(const char *editorKey, const QColor &fallBack) const;
    bool boolean(const char *editorKey) const;
    qint64 integer(const char *editorKey) const;

    // The quotation marks auto-pairing types.
    QuoteStylePairs::Pair quotes() const;
    QFont font() const;
    // `fallBack` stands in for a colour never stored (the desktop's).
    QColor textColour(const QColor &fallBack) const;
    QColor selectionBackground(const QColor &fallBack) const;
    QColor selectionText(const QColor &fallBack) const;
    // The custom background when it is switched on, else `system`.
    QColor background(const QColor &system) const;

    // Line spacing, first-line indent, space before a paragraph (pixels) and the
    // alignment, for every paragraph.
    QTextBlockFormat paragraphFormat() const;

    // The text insets, pixels.
    struct Padding
    {
        qreal leftRight = 0;
        qreal topBottom = 0;
    };
    Padding padding() const;

    CaretMetrics caret() const;
    QColor caretColour(const QColor &textFallBack) const;
    // The I-beam's tint; none for the desktop's own pointer.
    std::optional<QColor> iBeamColour(const QColor &textFallBack) const;
    // An I-beam pointer in `colour`: the desktop's cannot be tinted.
    static QCursor iBeamCursor(const QColor &colour);

    struct TypingOptions
    {
        bool checkSpelling = false;
        bool checkGrammar = false;
        bool autocorrect = false;
        bool dataDetection = false;
        bool smartInsertDelete = false;
        bool smartQuotes = false;
        bool smartDashes = false;
        bool linkDetection = false;
        bool textReplacement = false;
    };
    TypingOptions typingOptions() const;
    bool alphanumericListsAutoContinue() const;
    bool autoPairBraces() const;
    bool typewriterScrolling() const;

    // Our own alignment codes: 0 left, 1 centre, 2 right, 3 justified; anything else left.
    static Qt::Alignment alignmentForSetting(qint64 value);

private:
    UserDefaults &defaults_;
    KeyMapping keyFor_;
};
