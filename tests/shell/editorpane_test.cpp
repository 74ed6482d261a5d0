#include "editor/editordefaults.h"
#include "editor/tabactionpanel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shell/editorpane.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(EditorPane, ItsButtonBringsUpTheOneTabActionWindow)
{
    UserDefaults::resetStandardForTesting();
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
    button->click();
    EXPECT_EQ(TabActionPanel::sharedPanel(), shown);
    delete shown;
    UserDefaults::resetStandardForTesting();
}
