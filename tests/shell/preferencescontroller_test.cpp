#include "markup/markupinterpreter.h"
#include "markup/preferences_multimarkdownexe.h"
#include "platform/userdefaults.h"
#include "shell/preferencescontroller.h"

#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

TEST(PreferencesController, EmbedsEachPaneOnceAndShowsIt)
{
    UserDefaults::resetStandardForTesting();
    PreferencesController controller;
    ASSERT_NE(controller.markupInterpreter(), nullptr);
    ASSERT_NE(controller.multiMarkdownExe(), nullptr);
    QWidget *interpreterView = controller.markupInterpreter()->preferenceView();
    QWidget *mmdView = controller.multiMarkdownExe()->preferenceView();
    EXPECT_TRUE(controller.window()->isAncestorOf(interpreterView));
    EXPECT_TRUE(controller.window()->isAncestorOf(mmdView));

    controller.showPane(PreferencesController::MultiMarkdownExePane);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(controller.currentPane(), PreferencesController::MultiMarkdownExePane);
    EXPECT_TRUE(mmdView->isVisible());
    EXPECT_FALSE(interpreterView->isVisible());

    MarkupInterpreter *interpreter = controller.markupInterpreter();
    controller.showPane(PreferencesController::MarkupInterpreterPane);
    EXPECT_EQ(controller.markupInterpreter(), interpreter);
    EXPECT_TRUE(interpreterView->isVisible());
    UserDefaults::resetStandardForTesting();
}

} // namespace
