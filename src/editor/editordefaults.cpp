/*
 * Supplies the editor settings' fall-back values and the conversion from settings sizes to widget
 * lengths and fonts. standardEditorDefaults builds the map, taking its colours from the
 * application palette at the moment of the call. registerStandardEditorDefaults hands that map to
 * the standard user defaults. pixelsForPoints and fontForSettings turn a stored size into pixels
 * and into a QFont point size.
 */
#include "editor/editordefaults.h"

#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

void EditorDefaults::registerStandardEditorDefaults()
{
    UserDefaults::standard().registerDefaults(standardEditorDefaults());
}

QVariantMap EditorDefaults::standardEditorDefaults()
{
    namespace K = EditorSettingKeys;
    // The colours of the appearance in use now: a dark desktop theme gives dark
    // fall-backs, which is what a user who never chose colours expects to see.
    const QPalette palette = QGuiApplication::palette();
    // Each colour comes from the palette's Active group and is wrapped in a QVariant before
    // archiving, so every colour key holds the archived bytes and not a colour object.
    const auto archived = [&](QPalette::ColorRole role) {
        return ArchivedValues::archiveObject(
            QVariant::fromValue(palette.color(QPalette::Active, role)));
    };
    // Archived once and used for both the caret colour and the font colour.
    const QByteArray textColor = archived(QPalette::Text);

    return QVariantMap{
        {K::TextPref_UseCustomEditorBackgroundColor, false},
        {K::TextPrefs_Padding_TB, QStringLiteral(" - ")},
        {K::TextPrefs_Padding_LR, QStringLiteral(" - ")},
        {K::TextPref_CursorWidth, 0},
        {K::TextPref_CursorHeight, 0},
        {K::TextPref_CursorAddOffset, false},
        {K::TextPref_CursorUseCustomColor, false},
        {K::TextPref_IBeamColorSelection, 0},
        {K::TextPref_CursorColor, textColor},
        {K::Typo_Smart_CopyPaste, false},
        {K::TextViewAlphaNumericListsAutoContinue, true},
        {K::TextViewFontColor, textColor},
        {K::TextViewBackgroundColor, archived(QPalette::Base)},
        {K::TextViewSelectedColor, archived(QPalette::HighlightedText)},
        {K::EditorSelectedTextColorBackground, archived(QPalette::Highlight)},
        {K::TextViewFontStyle, QStringLiteral("Helvetica Neue")},
        {K::TextViewFontSize, 12},
        {K::TextViewTextAlignment, 0},
        {K::TextViewLineSpacing, 2},
        {K::TextViewHeadlineIndention, 5},
        {K::TextViewParagraphSpacing, 2},
        {K::TextViewUseTypeWriterScrolling, false},
        {K::EditorShowLineGutters, false},
        {K::EditorLineGutterColorFontSameAsText, false},
        {K::TextViewCheckSpelling, true},
        {K::TextViewCheckGrammar, true},
        {K::TextViewAutocorrectSpelling, false},
        {K::TextViewPerformTextReplacement, false},
        {K::TextViewLinkDetection, false},
        {K::TextViewDataDetection, false},
        {K::TextViewDashSubstitution, false},
        {K::TextViewQuoteSubstitution, false},
        // Registered as a boolean and read as an integer: NO reads as row 0.
        {K::TypographyUseQuoteStyle, false},
        {K::TypographyAutoPairBraces, true},
        {K::TypographyUseMarkupLanguage, 1},
    };
}

qreal EditorDefaults::pixelsForPoints(qreal points)
{
    // Settings points and device-independent pixels count one to one, so the value comes back
    // unchanged.
    return points;
}

QFont EditorDefaults::fontForSettings(const QString &family, qreal points)
{
    QFont font(family);
    // 96 dpi stands in when there is no primary screen.
    qreal dpi = 96.0;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    // A size of zero or less keeps the family's default size. Otherwise the pixels become QFont
    // points: 12 settings points at 96 dpi give 12 * 72 / 96 = 9 points, which draw 12 pixels
    // tall.
    if (points > 0)
        font.setPointSizeF(pixelsForPoints(points) * 72.0 / dpi);
    return font;
}
