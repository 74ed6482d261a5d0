/*
 * Checks two parts of the editor preferences pane. The tab-actions button opens one shared panel
 * that a second click brings back rather than duplicating. When the stored font family is not
 * installed, the font pop-up selects nothing and shows, as its placeholder, the family the editor
 * really draws in. Both tests reset the standard defaults and register the editor's defaults
 * before making a pane, and reset again at the end.
 */
#include "editor/editordefaults.h"
#include "editor/tabactionpanel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shell/editorpane.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(EditorPane, ItsButtonBringsUpTheOneTabActionWindow)
{
    UserDefaults::resetStandardForTesting();
    // Registered before the pane is made so every setting it reads already has a value.
    EditorDefaults::registerStandardEditorDefaults();
    EditorPane pane;
    auto *button =
        pane.preferenceView()->findChild<QPushButton *>(QStringLiteral("button_TabActions"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), StringsTable::text(QStringLiteral("Editor_Preferences_Shared"),
                                                 QStringLiteral("button_TabActions")));
    button->click();
    TabActionPanel *shown = TabActionPanel::sharedPanel();
    EXPECT_TRUE(shown->isVisible());
    // A second click must show the same panel again, not make another one.
    button->click();
    EXPECT_EQ(TabActionPanel::sharedPanel(), shown);
    // Deleted here so the shown panel does not stay around for later tests.
    delete shown;
    UserDefaults::resetStandardForTesting();
}

// A stored family this desktop lacks selects nothing in the list: the pop-up names
// the family the editor draws in instead of standing empty.
TEST(EditorPane, TheFontPopUpNamesTheFamilyDrawn)
{
    UserDefaults::resetStandardForTesting();
    EditorDefaults::registerStandardEditorDefaults();
    const QString missing = QStringLiteral("No Such Family 7f3a");
    UserDefaults::standard().setString(missing, QStringLiteral("TextViewFontStyle"));
    {
        EditorPane pane;
        auto *popup =
            pane.preferenceView()->findChild<QComboBox *>(QStringLiteral("fontPopupButton"));
        ASSERT_NE(popup, nullptr);
        // -1 means no entry of the list is selected.
        EXPECT_EQ(popup->currentIndex(), -1);
        const QString drawn = QFontInfo(EditorDefaults::fontForSettings(missing, 0)).family();
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_NE(drawn, missing);
        EXPECT_EQ(popup->placeholderText(), drawn);
    }
    // Any installed family works; once it is stored, the pop-up must select it by name.
    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty());
    UserDefaults::standard().setString(installed, QStringLiteral("TextViewFontStyle"));
    {
        EditorPane pane;
        auto *popup =
            pane.preferenceView()->findChild<QComboBox *>(QStringLiteral("fontPopupButton"));
        EXPECT_EQ(popup->currentText(), installed);
    }
    UserDefaults::resetStandardForTesting();
}
