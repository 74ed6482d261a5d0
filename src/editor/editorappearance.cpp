/*
 * Reads editor settings from UserDefaults, each through key() so that a key mapping can redirect
 * them, and turns them into Qt values: colours from archived data, fonts, paragraph formats,
 * insets, caret metrics, a tinted I-beam pointer and typing switches. Nothing is cached, so each
 * call reads the defaults again.
 */
#include "editor/editorappearance.h"

#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QPainter>
#include <QPixmap>

namespace K = EditorSettingKeys;

EditorAppearance::EditorAppearance(UserDefaults &defaults, KeyMapping keyFor)
    : defaults_(defaults), keyFor_(std::move(keyFor))
{
}

QString EditorAppearance::key(const char *editorKey) const
{
    // With no mapping, the editor key is used as it stands.
    return keyFor_ ? keyFor_(editorKey) : QString::fromLatin1(editorKey);
}

QColor EditorAppearance::colour(const char *editorKey, const QColor &fallBack) const
{
    // A colour that is missing or can't be unarchived gives fallBack.
    if (const auto stored = ArchivedValues::unarchiveColor(defaults_.dataForKey(key(editorKey))))
        return *stored;
    return fallBack;
}

bool EditorAppearance::boolean(const char *editorKey) const
{
    return defaults_.boolForKey(key(editorKey));
}

qint64 EditorAppearance::integer(const char *editorKey) const
{
    return defaults_.integerForKey(key(editorKey));
}

QuoteStylePairs::Pair EditorAppearance::quotes() const
{
    // The stored style number goes to QuoteStylePairs, which picks the pair.
    return QuoteStylePairs::pairForStyle(integer(K::TypographyUseQuoteStyle));
}

QFont EditorAppearance::font() const
{
    return EditorDefaults::fontForSettings(defaults_.stringForKey(key(K::TextViewFontStyle)),
                                           defaults_.doubleForKey(key(K::TextViewFontSize)));
}

QColor EditorAppearance::textColour(const QColor &fallBack) const
{
    return colour(K::TextViewFontColor, fallBack);
}

QColor EditorAppearance::selectionBackground(const QColor &fallBack) const
{
    return colour(K::EditorSelectedTextColorBackground, fallBack);
}

QColor EditorAppearance::selectionText(const QColor &fallBack) const
{
    return colour(K::TextViewSelectedColor, fallBack);
}

QColor EditorAppearance::background(const QColor &system) const
{
    // The switch is checked first, so a stored background colour is ignored while it is off.
    return boolean(K::TextPref_UseCustomEditorBackgroundColor)
               ? colour(K::TextViewBackgroundColor, system)
               : system;
}

Qt::Alignment EditorAppearance::alignmentForSetting(qint64 value)
{
    switch (value) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}

QTextBlockFormat EditorAppearance::paragraphFormat() const
{
    const auto pixels = [this](const char *editorKey) {
        // Spacing, indent and paragraph gap are stored as integer points and converted to pixels
        // here.
        return EditorDefaults::pixelsForPoints(qreal(integer(editorKey)));
    };
    QTextBlockFormat format;
    // With LineDistanceHeight the value is the distance between lines, not the total height of a
    // line.
    format.setLineHeight(pixels(K::TextViewLineSpacing), QTextBlockFormat::LineDistanceHeight);
    format.setTextIndent(pixels(K::TextViewHeadlineIndention));
    format.setTopMargin(pixels(K::TextViewParagraphSpacing));
    format.setAlignment(alignmentForSetting(integer(K::TextViewTextAlignment)));
    return format;
}

EditorAppearance::Padding EditorAppearance::padding() const
{
    const auto inset = [this](const char *editorKey) {
        // The insets are stored as strings, which CaretMetrics parses before the conversion to
        // pixels.
        return EditorDefaults::pixelsForPoints(
            CaretMetrics::insetForSetting(defaults_.stringForKey(key(editorKey))));
    };
    return {inset(K::TextPrefs_Padding_LR), inset(K::TextPrefs_Padding_TB)};
}

CaretMetrics EditorAppearance::caret() const
{
    return CaretMetrics::forSettings(
        integer(K::TextPref_CursorWidth), integer(K::TextPref_CursorHeight),
        boolean(K::TextPref_CursorAddOffset), integer(K::TextViewFontSize));
}

QColor EditorAppearance::caretColour(const QColor &textFallBack) const
{
    // With the custom switch off, the caret follows the text colour; either way, textFallBack
    // covers an unset colour.
    return boolean(K::TextPref_CursorUseCustomColor) ? colour(K::TextPref_CursorColor, textFallBack)
                                                     : colour(K::TextViewFontColor, textFallBack);
}

std::optional<QColor> EditorAppearance::iBeamColour(const QColor &textFallBack) const
{
    const qint64 choice = integer(K::TextPref_IBeamColorSelection);
    // A value of 0 keeps the desktop's pointer, 1 tints it with the text colour, and any other
    // value tints it with the caret colour.
    if (choice == 0)
        return std::nullopt;
    return choice == 1 ? colour(K::TextViewFontColor, textFallBack)
                       : colour(K::TextPref_CursorColor, textFallBack);
}

QCursor EditorAppearance::iBeamCursor(const QColor &colour)
{
    // A stem with serifs, with a light outline that keeps it visible on any background.
    QPixmap image(16, 24);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The outline contrasts with the stem: white for a dark colour (lightness under 128), black
    // otherwise, both at alpha 200.
    const QColor outline =
        colour.lightness() < 128 ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 200);
    // Two passes over the same lines draw the 3-pixel outline first and the 1-pixel colour over
    // it, so the outline shows one pixel on either side.
    for (const auto &[pen, width] : {std::pair{outline, 3}, std::pair{colour, 1}}) {
        painter.setPen(QPen(pen, width));
        painter.drawLine(8, 3, 8, 20);
        // The serifs sit at rows 2 and 21, each in two halves that leave column 8 open.
        painter.drawLine(5, 2, 7, 2);
        painter.drawLine(9, 2, 11, 2);
        painter.drawLine(5, 21, 7, 21);
        painter.drawLine(9, 21, 11, 21);
    }
    painter.end();
    // The hot spot is on the stem's column, about halfway down its rows 3 to 20.
    return QCursor(image, 8, 12);
}

EditorAppearance::TypingOptions EditorAppearance::typingOptions() const
{
    TypingOptions options;
    options.checkSpelling = boolean(K::TextViewCheckSpelling);
    options.checkGrammar = boolean(K::TextViewCheckGrammar);
    options.autocorrect = boolean(K::TextViewAutocorrectSpelling);
    options.dataDetection = boolean(K::TextViewDataDetection);
    options.smartInsertDelete = boolean(K::Typo_Smart_CopyPaste);
    options.smartQuotes = boolean(K::TextViewQuoteSubstitution);
    options.smartDashes = boolean(K::TextViewDashSubstitution);
    options.linkDetection = boolean(K::TextViewLinkDetection);
    options.textReplacement = boolean(K::TextViewPerformTextReplacement);
    return options;
}

bool EditorAppearance::alphanumericListsAutoContinue() const
{
    return boolean(K::TextViewAlphaNumericListsAutoContinue);
}

bool EditorAppearance::autoPairBraces() const
{
    return boolean(K::TypographyAutoPairBraces);
}

bool EditorAppearance::typewriterScrolling() const
{
    return boolean(K::TextViewUseTypeWriterScrolling);
}
