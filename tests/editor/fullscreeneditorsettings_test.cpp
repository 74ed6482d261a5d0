/*
 * Checks the table that pairs each full-screen editor setting with one main editor setting: its
 * size, that no key repeats on either side, two stored spellings, and main keys that have no pair.
 * It also checks that registerDefaults seeds unstored full-screen keys from the current main
 * values, how dim levels map to alphas, and how dimming() fills in a missing refresh time. Each
 * test starts from freshly registered main-editor defaults with nothing stored.
 */
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/fullscreeneditorsettings.h"
#include "platform/userdefaults.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

namespace K = EditorSettingKeys;
using D = FullScreenEditorSettings;

class FullScreenEditorSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting here and again in TearDown keeps values stored by one test from reaching the
        // next; the main-editor defaults are registered before each test, so full-screen keys have
        // something to be seeded from.
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

} // namespace

TEST_F(FullScreenEditorSettingsTest, ThirtyThreeKeysEachSeededFromOneMainSetting)
{
    ASSERT_EQ(D::keys().size(), 33u);
    QSet<QString> fullScreen;
    QSet<QString> main;
    for (const D::Pair &pair : D::keys()) {
        fullScreen.insert(QString::fromLatin1(pair.fullScreenKey));
        main.insert(QString::fromLatin1(pair.editorKey));
    }
    // Both sets hold 33 keys, the same count as the pairs, so no full-screen key and no main key
    // appears twice: the mapping is one to one.
    EXPECT_EQ(fullScreen.size(), 33);
    EXPECT_EQ(main.size(), 33);
    // Spelled as it has always been stored.
    EXPECT_EQ(D::fullScreenKeyFor(K::TextViewPerformTextReplacement),
              QStringLiteral("Fullscrren_Autoreplacement"));
    EXPECT_EQ(D::fullScreenKeyFor(K::TextViewFontColor), QStringLiteral("Fullscreen_TextColor"));
    // The main editor's settings without a full-screen counterpart.
    EXPECT_TRUE(D::fullScreenKeyFor(K::TextViewAlphaNumericListsAutoContinue).isNull());
    EXPECT_TRUE(D::fullScreenKeyFor(K::TypographyUseMarkupLanguage).isNull());
}

TEST_F(FullScreenEditorSettingsTest, UnstoredFollowTheMainEditorAndStoredKeepTheirOwn)
{
    defaults().setInteger(18, K::TextViewFontSize);
    defaults().setString(QStringLiteral("Courier"), K::TextViewFontStyle);
    // registerDefaults reads the main values at the time of the call, so the 18 and "Courier" set
    // just above are what the full-screen keys pick up.
    D::registerDefaults(defaults());
    // With nothing stored, every full-screen setting reads as its main setting.
    for (const D::Pair &pair : D::keys()) {
        SCOPED_TRACE(pair.fullScreenKey);
        EXPECT_EQ(defaults().object(QString::fromLatin1(pair.fullScreenKey)),
                  defaults().object(QString::fromLatin1(pair.editorKey)));
    }
    // Registering writes no stored value; the full-screen key only gets a registered default.
    EXPECT_FALSE(defaults().persistentDomain().contains(QStringLiteral("Fullscreen_FontSize")));

    // A main change reaches the next full-screen editor while nothing is stored ...
    defaults().setInteger(20, K::TextViewFontSize);
    // The main value changed to 20, so registration must run again before the full-screen key
    // follows it.
    D::registerDefaults(defaults());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("Fullscreen_FontSize")), 20);
    // ... and no longer once the full-screen value was stored.
    defaults().setInteger(30, QStringLiteral("Fullscreen_FontSize"));
    defaults().setInteger(11, K::TextViewFontSize);
    D::registerDefaults(defaults());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("Fullscreen_FontSize")), 30);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("Fullscreen_FontStyle")),
              QStringLiteral("Courier"));
    EXPECT_EQ(defaults().integerForKey(K::TextViewFontSize), 11);
}

TEST_F(FullScreenEditorSettingsTest, DimLevelsGiveTheirAlphas)
{
    // Levels 0 to 3 step down by 0.2 from 0.8 to 0.2; out-of-range levels such as 9 and -1 give
    // level 1's 0.6.
    const std::pair<qint64, double> levels[] = {{0, 0.8}, {1, 0.6}, {2, 0.4},
                                                {3, 0.2}, {9, 0.6}, {-1, 0.6}};
    for (const auto &[level, alpha] : levels) {
        SCOPED_TRACE(level);
        EXPECT_DOUBLE_EQ(D::dimAlphaForLevel(level), alpha);
    }
}

TEST_F(FullScreenEditorSettingsTest, AMissingRefreshTimeIsStoredWithTheStandardLevel)
{
    // No refresh time yet: 3 s is stored, and level 1 over the stored 3.
    defaults().setInteger(3, QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel));
    // dimming() writes as well as reads. With no refresh time stored, it stores 3.0 s and replaces
    // the stored level 3 with 1, so alpha is 0.6 rather than level 3's 0.2. USE is unset, so on is
    // false.
    D::Dimming dimming = D::dimming(defaults());
    EXPECT_FALSE(dimming.on);
    EXPECT_DOUBLE_EQ(dimming.delaySeconds, 3.0);
    EXPECT_DOUBLE_EQ(dimming.alpha, 0.6);
    EXPECT_EQ(defaults().integerForKey(QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel)),
              1);
    EXPECT_DOUBLE_EQ(
        defaults().doubleForKey(QString::fromLatin1(D::FULLSCREEN_HighlighLine_RefreshTime)), 3.0);

    // From then on the stored values count.
    defaults().setBool(true, QString::fromLatin1(D::FULLSCREEN_HighlighLine_USE));
    defaults().setInteger(2, QString::fromLatin1(D::FULLSCREEN_HighlighLine_DimLevel));
    defaults().setDouble(1.5, QString::fromLatin1(D::FULLSCREEN_HighlighLine_RefreshTime));
    // With a refresh time present nothing is overwritten: level 2 gives 0.4 and the delay is the
    // stored 1.5 s.
    dimming = D::dimming(defaults());
    EXPECT_TRUE(dimming.on);
    EXPECT_DOUBLE_EQ(dimming.delaySeconds, 1.5);
    EXPECT_DOUBLE_EQ(dimming.alpha, 0.4);
}
