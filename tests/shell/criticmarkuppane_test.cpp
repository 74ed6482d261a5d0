/*
 * Checks that the CriticMarkup preferences pane fills in default styles only when the user has
 * none stored, writes a field's text to the defaults once editing finishes, and that its reset
 * button puts each key's default back into both the store and the fields. Every test runs against
 * a freshly reset standard defaults store.
 */
#include "markup/criticmarkupstyles.h"
#include "platform/userdefaults.h"
#include "shell/criticmarkuppane.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

class CriticMarkupPaneTest : public ::testing::Test
{
protected:
    // Resetting in both SetUp and TearDown keeps styles written here out of other tests that read
    // the same shared store.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
    UserDefaults &defaults() { return UserDefaults::standard(); }
};

TEST_F(CriticMarkupPaneTest, BeingMadeSeedsTheStylesOnlyWhenNoneIsSet)
{
    {
        CriticMarkupPane pane;
        for (const QString &key : CriticMarkupStyles::keys()) {
            EXPECT_EQ(defaults().stringForKey(key), CriticMarkupStyles::defaultStyle(key));
            EXPECT_EQ(pane.fieldForKey(key)->text(), CriticMarkupStyles::defaultStyle(key));
        }
    }
    // The first pane is gone by now; the store is cleared again so the second case starts with no
    // style set at all.
    UserDefaults::resetStandardForTesting();
    // One style of the user's: nothing is seeded, the others stay unset.
    defaults().setString(QStringLiteral("color: red;"), QStringLiteral("CriticMarkupAddStyle"));
    CriticMarkupPane pane;
    EXPECT_FALSE(defaults().contains(QStringLiteral("CriticMarkupRemoveStyle")));
    EXPECT_EQ(pane.fieldForKey(QStringLiteral("CriticMarkupAddStyle"))->text(),
              QStringLiteral("color: red;"));
}

TEST_F(CriticMarkupPaneTest, FieldsWriteTheirStyleAndResetRestoresAllFour)
{
    CriticMarkupPane pane;
    QLineEdit *comment = pane.fieldForKey(QStringLiteral("CriticMarkupCommentStyle"));
    comment->setText(QStringLiteral("color: grey;"));
    // setText alone does not emit editingFinished, and the pane writes the style on that signal,
    // so the test emits it by hand.
    Q_EMIT comment->editingFinished();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("CriticMarkupCommentStyle")),
              QStringLiteral("color: grey;"));

    pane.preferenceView()->findChild<QPushButton *>(QStringLiteral("button_Reset"))->click();
    for (const QString &key : CriticMarkupStyles::keys())
        EXPECT_EQ(defaults().stringForKey(key), CriticMarkupStyles::defaultStyle(key));
    EXPECT_EQ(comment->text(),
              CriticMarkupStyles::defaultStyle(QStringLiteral("CriticMarkupCommentStyle")));
    // An unknown key gives no field rather than failing.
    EXPECT_EQ(pane.fieldForKey(QStringLiteral("nope")), nullptr);
}
