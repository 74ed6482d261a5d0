/*
 * Checks EditorDefaults::registerStandardEditorDefaults. It registers fall-back values for the
 * editor's settings without writing to the persistent domain, it leaves stored values alone when
 * it runs again, and it takes its colour fall-backs from the application palette in place at
 * registration. The last test checks the unit rule that one settings point is one
 * device-independent pixel. The fixture resets the standard defaults around each test. On
 * tear-down it also puts back the default palette, because one test installs a dark palette on the
 * whole application.
 */
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>

#include <gtest/gtest.h>

namespace K = EditorSettingKeys;

class EditorDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override
    {
        QApplication::setPalette(QPalette());
        UserDefaults::resetStandardForTesting();
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

TEST_F(EditorDefaultsTest, RegistersEveryKeyWithItsFallBackAndWritesNothing)
{
    EditorDefaults::registerStandardEditorDefaults();

    // There are 35 registered keys, yet the persistent domain stays empty: registration only
    // supplies fall-backs and stores nothing.
    EXPECT_EQ(EditorDefaults::standardEditorDefaults().size(), 35);
    EXPECT_TRUE(defaults().persistentDomain().isEmpty());

    struct IntegerCase
    {
        const char *key;
        qint64 value;
    };
    // Each key must read its registered fall-back through integerForKey, including keys registered
    // as a boolean or as a string.
    const IntegerCase integers[] = {
        {K::TextPref_CursorWidth, 0},
        {K::TextPref_CursorHeight, 0},
        {K::TextPref_IBeamColorSelection, 0},
        {K::TextViewFontSize, 12},
        {K::TextViewTextAlignment, 0},
        {K::TextViewLineSpacing, 2},
        {K::TextViewHeadlineIndention, 5},
        {K::TextViewParagraphSpacing, 2},
        // Registered as the boolean NO, read as the first row of quote pairs.
        {K::TypographyUseQuoteStyle, 0},
        {K::TypographyUseMarkupLanguage, 1},
        // " - " means no inset and reads as 0.
        {K::TextPrefs_Padding_TB, 0},
        {K::TextPrefs_Padding_LR, 0},
    };
    for (const IntegerCase &row : integers)
        EXPECT_EQ(defaults().integerForKey(row.key), row.value) << row.key;

    // These keys are registered with the fall-back true.
    const char *const yes[] = {K::TextViewAlphaNumericListsAutoContinue, K::TextViewCheckSpelling,
                               K::TextViewCheckGrammar, K::TypographyAutoPairBraces};
    for (const char *key : yes)
        EXPECT_TRUE(defaults().boolForKey(key)) << key;
    const char *const no[] = {K::TextPref_UseCustomEditorBackgroundColor,
                              K::TextPref_CursorAddOffset,
                              K::TextPref_CursorUseCustomColor,
                              K::Typo_Smart_CopyPaste,
                              K::TextViewUseTypeWriterScrolling,
                              K::EditorShowLineGutters,
                              K::EditorLineGutterColorFontSameAsText,
                              K::TextViewAutocorrectSpelling,
                              K::TextViewPerformTextReplacement,
                              K::TextViewLinkDetection,
                              K::TextViewDataDetection,
                              K::TextViewDashSubstitution,
                              K::TextViewQuoteSubstitution};
    // contains() is checked as well, because a false boolForKey alone would also pass for a key
    // that was never registered.
    for (const char *key : no) {
        EXPECT_TRUE(defaults().contains(key)) << key;
        EXPECT_FALSE(defaults().boolForKey(key)) << key;
    }
    // Padding is registered as the string " - ", which integerForKey read as 0 in the table above.
    EXPECT_EQ(defaults().stringForKey(K::TextViewFontStyle), QStringLiteral("Helvetica Neue"));
    EXPECT_EQ(defaults().stringForKey(K::TextPrefs_Padding_TB), QStringLiteral(" - "));
}

TEST_F(EditorDefaultsTest, StoredValuesWinAndALaterRegistrationChangesNothingStored)
{
    // Three values are stored before registration. They must win over the fall-backs and remain
    // the only entries in the persistent domain.
    defaults().setInteger(18, K::TextViewFontSize);
    defaults().setString(QStringLiteral("12"), K::TextPrefs_Padding_LR);
    defaults().setBool(false, K::TextViewCheckSpelling);

    EditorDefaults::registerStandardEditorDefaults();
    // The full-screen editor registers its own fall-backs later; ours must survive
    // that, and a second start-up registration must not touch stored values.
    defaults().registerDefaults({{QStringLiteral("FULLSCREEN_Textview_Width"), 700}});
    // A second start-up registration follows another fall-back registration; neither may overwrite
    // stored values or drop the editor's fall-backs.
    EditorDefaults::registerStandardEditorDefaults();

    EXPECT_EQ(defaults().integerForKey(K::TextViewFontSize), 18);
    // The string "12" stored for Padding_LR reads back as the integer 12.
    EXPECT_EQ(defaults().integerForKey(K::TextPrefs_Padding_LR), 12);
    EXPECT_FALSE(defaults().boolForKey(K::TextViewCheckSpelling));
    // LineSpacing was never stored, so it still reads its fall-back of 2 after both registrations.
    EXPECT_EQ(defaults().integerForKey(K::TextViewLineSpacing), 2);
    // Only the three stored values are persisted; the registrations added nothing to the domain.
    EXPECT_EQ(defaults().persistentDomain().size(), 3);
}

TEST_F(EditorDefaultsTest, ColourFallBacksAreThePaletteAtRegistration)
{
    // Each palette role gets a distinct colour, so each key can be matched to the one role it
    // copies.
    QPalette dark;
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x50, 0x90));
    dark.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    // The palette is set before registering, because the fall-backs are taken from the palette at
    // that moment.
    QApplication::setPalette(dark);

    EditorDefaults::registerStandardEditorDefaults();

    struct ColourCase
    {
        const char *key;
        QColor colour;
    };
    // Font and caret colours follow Text, the background follows Base, the selection background
    // follows Highlight, and selected text follows HighlightedText.
    const ColourCase cases[] = {
        {K::TextViewFontColor, QColor(0xee, 0xee, 0xee)},
        {K::TextPref_CursorColor, QColor(0xee, 0xee, 0xee)},
        {K::TextViewBackgroundColor, QColor(0x20, 0x20, 0x20)},
        {K::EditorSelectedTextColorBackground, QColor(0x30, 0x50, 0x90)},
        {K::TextViewSelectedColor, QColor(0xff, 0xff, 0xff)},
    };
    for (const ColourCase &row : cases) {
        // Colour fall-backs are stored archived, so they must decode through unarchiveColor;
        // comparing rgba also compares alpha.
        const auto colour = ArchivedValues::unarchiveColor(defaults().dataForKey(row.key));
        ASSERT_TRUE(colour.has_value()) << row.key;
        EXPECT_EQ(colour->rgba(), row.colour.rgba()) << row.key;
    }
}

TEST(EditorDefaultsUnits, SettingsPointsBecomeDeviceIndependentPixels)
{
    // fontForSettings sizes the font so that QFontInfo reports about 12 pixels; the tolerance of
    // one pixel allows for rounding.
    const QFont font = EditorDefaults::fontForSettings(QStringLiteral("Sans"), 12);
    // 12 settings points are 12 device-independent pixels, whatever Qt calls a point.
    EXPECT_NEAR(QFontInfo(font).pixelSize(), 12, 1);
    EXPECT_DOUBLE_EQ(EditorDefaults::pixelsForPoints(8), 8.0);
}
