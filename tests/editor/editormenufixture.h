#pragma once

#include "editor/editabletext.h"
#include "editor/editordefaults.h"
#include "editor/markupmenu.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A window with an editor of type View focused and the Markup menu beside it, as the
// main window has them, for tests that drive commands through the menu.
template <typename View> class EditorMenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        view = new View(window.get());
        layout->addWidget(view);
        menu = MarkupMenu::buildMarkupMenu(window.get());
        window->resize(400, 300);
        view->setUp();
        window->show();
        window->activateWindow();
        view->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        UserDefaults::resetStandardForTesting();
    }
    // The menu item showing the title of the main menu's text key.
    QAction *item(const char *titleKey) const
    {
        const QString title =
            StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(titleKey));
        for (QAction *found : menu->findChildren<QAction *>()) {
            if (found->text() == title)
                return found;
        }
        return nullptr;
    }
    void setText(const QString &text, EditRange selection)
    {
        view->setString(text);
        view->setSelectedRange(selection);
    }

    std::unique_ptr<QWidget> window;
    View *view = nullptr;
    QMenu *menu = nullptr;
};
