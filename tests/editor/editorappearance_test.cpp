/*
 * Checks that EditorAppearance reads the editor settings from a UserDefaults store and turns them
 * into quote pairs, typing options, colours and a paragraph format. It can read them either under
 * the standard keys or under names made by a key-mapping function. Each test resets the standard
 * defaults before and after it runs, so values set in one test never reach another. Colours are
 * stored through setColour as archived objects, the form the appearance reads back. The colour
 * test keeps one appearance object while it changes the store, which shows that settings are read
 * when asked for and not fixed at construction.
 */
#include "editor/editorappearance.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace K = EditorSettingKeys;

namespace {
class EditorAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
    UserDefaults &defaults() { return UserDefaults::standard(); }
    // Wraps the colour in a QVariant and archives it before storing, so the key holds the same
    // data form the appearance's colour readers decode.
    void setColour(const QColor &colour, const QString &key)
    {
        defaults().setObject(ArchivedValues::archiveObject(QVariant::fromValue(colour)), key);
    }
};
} // namespace

TEST_F(EditorAppearanceTest, ReadsThroughItsKeyMappingAndAnUnmappedKeyReadsUnset)
{
    // The editor's own keys hold other values than the mapped ones.
    defaults().setInteger(4, QString::fromLatin1(K::TypographyUseQuoteStyle));
    // The Own_ keys hold the values the mapped reader should see, and the standard keys hold
    // different ones, so a read through the wrong key fails its check.
    defaults().setInteger(0, QStringLiteral("Own_TypographyUseQuoteStyle"));
    defaults().setBool(true, QString::fromLatin1(K::TextViewCheckSpelling));
    defaults().setBool(false, QStringLiteral("Own_TextViewCheckSpelling"));
    setColour(Qt::red, QString::fromLatin1(K::TextViewFontColor));
    setColour(Qt::blue, QStringLiteral("Own_TextViewFontColor"));
    defaults().setBool(true, QString::fromLatin1(K::TypographyAutoPairBraces));

    // The mapper puts Own_ before each key and returns an empty string for
    // TypographyAutoPairBraces. That setting must then read as false even though the standard key
    // holds true.
    const EditorAppearance own(defaults(), [](const char *key) {
        if (qstrcmp(key, K::TypographyAutoPairBraces) == 0)
            return QString(); // a setting this editor does not have
        return QStringLiteral("Own_") + QString::fromLatin1(key);
    });
    // Quote style 0 on the Own_ key gives the plain double quote as the open tag; the standard
    // key's 4 gives a different tag, checked below.
    EXPECT_EQ(own.quotes().openTag, QStringLiteral("\""));
    EXPECT_FALSE(own.typingOptions().checkSpelling);
    EXPECT_EQ(own.textColour(Qt::black), QColor(Qt::blue));
    EXPECT_FALSE(own.autoPairBraces());

    // Without a mapper the standard keys are read directly, so each of the four checks flips to
    // the standard key's value.
    const EditorAppearance plain(defaults());
    EXPECT_NE(plain.quotes().openTag, QStringLiteral("\""));
    EXPECT_TRUE(plain.typingOptions().checkSpelling);
    EXPECT_EQ(plain.textColour(Qt::black), QColor(Qt::red));
    EXPECT_TRUE(plain.autoPairBraces());
}

TEST_F(EditorAppearanceTest, ParagraphFormatFollowsTheSettingsInPixels)
{
    defaults().setInteger(3, QString::fromLatin1(K::TextViewLineSpacing));
    defaults().setInteger(6, QString::fromLatin1(K::TextViewHeadlineIndention));
    defaults().setInteger(9, QString::fromLatin1(K::TextViewParagraphSpacing));
    // Codes 0 to 3 give left, centre, right and justify. Codes 4 and -1 lie outside that range and
    // fall back to left.
    const struct
    {
        qint64 code;
        Qt::Alignment alignment;
    } alignments[] = {{0, Qt::AlignLeft},    {1, Qt::AlignHCenter}, {2, Qt::AlignRight},
                      {3, Qt::AlignJustify}, {4, Qt::AlignLeft},    {-1, Qt::AlignLeft}};
    for (const auto &row : alignments) {
        defaults().setInteger(row.code, QString::fromLatin1(K::TextViewTextAlignment));
        const QTextBlockFormat format = EditorAppearance(defaults()).paragraphFormat();
        EXPECT_EQ(format.alignment(), row.alignment) << row.code;
        EXPECT_EQ(format.lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
        // The line height is a fixed distance (LineDistanceHeight), and each spacing setting
        // passes through pixelsForPoints: 3 goes to lineHeight, 6 to textIndent and 9 to
        // topMargin.
        EXPECT_DOUBLE_EQ(format.lineHeight(), EditorDefaults::pixelsForPoints(3));
        EXPECT_DOUBLE_EQ(format.textIndent(), EditorDefaults::pixelsForPoints(6));
        EXPECT_DOUBLE_EQ(format.topMargin(), EditorDefaults::pixelsForPoints(9));
    }
}

TEST_F(EditorAppearanceTest, ColoursFallBackAndFollowTheirSwitches)
{
    const EditorAppearance appearance(defaults());
    setColour(Qt::darkGreen, QString::fromLatin1(K::TextViewBackgroundColor));
    // The stored dark green is ignored until TextPref_UseCustomEditorBackgroundColor is true;
    // until then the caller's fall-back white comes back.
    EXPECT_EQ(appearance.background(Qt::white), QColor(Qt::white)) << "custom background off";
    defaults().setBool(true, QString::fromLatin1(K::TextPref_UseCustomEditorBackgroundColor));
    EXPECT_EQ(appearance.background(Qt::white), QColor(Qt::darkGreen));

    setColour(Qt::red, QString::fromLatin1(K::TextViewFontColor));
    setColour(Qt::blue, QString::fromLatin1(K::TextPref_CursorColor));
    // With the custom caret switch off, the caret follows the stored text colour (red), not the
    // stored caret colour.
    EXPECT_EQ(appearance.caretColour(Qt::black), QColor(Qt::red)) << "custom caret colour off";
    defaults().setBool(true, QString::fromLatin1(K::TextPref_CursorUseCustomColor));
    EXPECT_EQ(appearance.caretColour(Qt::black), QColor(Qt::blue));

    // The I-beam: the desktop's, the text's colour, the caret's colour.
    defaults().setInteger(0, QString::fromLatin1(K::TextPref_IBeamColorSelection));
    // Selection 0 yields no value, leaving the I-beam to the desktop. Selection 1 gives the text
    // colour, and 2 gives the caret colour, which is blue because the custom caret switch was
    // turned on above.
    EXPECT_FALSE(appearance.iBeamColour(Qt::black).has_value());
    defaults().setInteger(1, QString::fromLatin1(K::TextPref_IBeamColorSelection));
    EXPECT_EQ(appearance.iBeamColour(Qt::black), QColor(Qt::red));
    defaults().setInteger(2, QString::fromLatin1(K::TextPref_IBeamColorSelection));
    EXPECT_EQ(appearance.iBeamColour(Qt::black), QColor(Qt::blue));

    // Nothing stored: the fall-backs.
    UserDefaults::resetStandardForTesting();
    // After the reset nothing is stored, so each colour reader returns exactly the fall-back it
    // was passed.
    const EditorAppearance fresh(UserDefaults::standard());
    EXPECT_EQ(fresh.textColour(Qt::magenta), QColor(Qt::magenta));
    EXPECT_EQ(fresh.selectionBackground(Qt::cyan), QColor(Qt::cyan));
    EXPECT_EQ(fresh.selectionText(Qt::yellow), QColor(Qt::yellow));
}
