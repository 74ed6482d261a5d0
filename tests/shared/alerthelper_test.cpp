/*
 * Runs every AlertHelper entry point through a scripted presenter and once through a real Qt
 * message box. allOperations lists each overload with the style and button titles it must show.
 * Two tests walk that table: one checks what the presenter was asked to show, the other the answer
 * returned for each button and for a closed window. Each scripted run constructs a
 * ScriptedAlertPresenter just before calling the operation and relies on it receiving the request.
 * The last test drives a real modal box from a timer, because the call blocks until the box is
 * answered.
 */
#include "shared/window/alerthelper.h"

#include "qtprinters.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
using Operation = std::function<AlertButtonReturn()>;

struct Case
{
    const char *name;
    Operation run;
    AlertStyle style;
    QStringList buttons;
};

const QString title = QStringLiteral("Could not save");
const QString message = QStringLiteral("The disk is full.");

// One row per overload. The runner rows show that runAlertWithStyle's first argument picks the
// style: 0 gives Warning, 1 Informational and 2 Critical. An empty buttons list means no titles
// were passed.
std::vector<Case> allOperations()
{
    using A = AlertHelper;
    return {
        {"warning", [] { return A::warningWithTitle(title, message); }, AlertStyle::Warning, {}},
        {"informal",
         [] { return A::informalWithTitle(title, message); },
         AlertStyle::Informational,
         {}},
        {"critical", [] { return A::criticalWithTitle(title, message); }, AlertStyle::Critical, {}},
        {"warning 2",
         [] { return A::warningWithTitle(title, message, "Yes", "No"); },
         AlertStyle::Warning,
         {"Yes", "No"}},
        {"informal 2",
         [] { return A::informalWithTitle(title, message, "Yes", "No"); },
         AlertStyle::Informational,
         {"Yes", "No"}},
        {"critical 2",
         [] { return A::criticalWithTitle(title, message, "Yes", "No"); },
         AlertStyle::Critical,
         {"Yes", "No"}},
        {"warning 3",
         [] { return A::warningWithTitle(title, message, "A", "B", "C"); },
         AlertStyle::Warning,
         {"A", "B", "C"}},
        {"informal 3",
         [] { return A::informalWithTitle(title, message, "A", "B", "C"); },
         AlertStyle::Informational,
         {"A", "B", "C"}},
        {"critical 3",
         [] { return A::criticalWithTitle(title, message, "A", "B", "C"); },
         AlertStyle::Critical,
         {"A", "B", "C"}},
        {"runner 0",
         [] { return A::runAlertWithStyle(1, title, message); },
         AlertStyle::Informational,
         {}},
        {"runner 2",
         [] { return A::runAlertWithStyle(2, title, message, "Yes", "No"); },
         AlertStyle::Critical,
         {"Yes", "No"}},
        {"runner 3",
         [] { return A::runAlertWithStyle(0, title, message, "A", "B", "C"); },
         AlertStyle::Warning,
         {"A", "B", "C"}},
    };
}
} // namespace

TEST(AlertHelper, ShowsTitleAsHeadlineMessageBelowAndButtonsInOrder)
{
    for (const Case &c : allOperations()) {
        SCOPED_TRACE(c.name);
        ScriptedAlertPresenter presenter;
        // With no response queued, the call answers the first button.
        EXPECT_EQ(c.run(), AlertFirstButtonReturn);
        ASSERT_EQ(presenter.requests().size(), 1);
        const AlertRequest &shown = presenter.requests().constFirst();
        EXPECT_EQ(shown.style, c.style);
        EXPECT_EQ(shown.messageText, title);
        EXPECT_EQ(shown.informativeText, message);
        EXPECT_EQ(shown.buttonTitles, c.buttons);
        // No titles still shows one button, while buttonTitles itself stays empty.
        EXPECT_EQ(shown.effectiveButtonTitles().size(), c.buttons.isEmpty() ? 1 : c.buttons.size());
    }
}

TEST(AlertHelper, AnswersThePressedButtonAndClosingAnswersTheLast)
{
    struct Answer
    {
        std::optional<int> pressed; // nullopt: the window was closed
        int expected;
    };
    for (const Case &c : allOperations()) {
        SCOPED_TRACE(c.name);
        const int buttons = c.buttons.isEmpty() ? 1 : int(c.buttons.size());
        // Closing the window answers the last button: with three titles it returns 1000 + 3 - 1 =
        // 1002, and with none it returns 1000. Each press i then answers 1000 + i.
        std::vector<Answer> answers = {{std::nullopt, 1000 + buttons - 1}};
        for (int i = 0; i < buttons; ++i)
            answers.push_back({1000 + i, 1000 + i});
        for (const Answer &a : answers) {
            ScriptedAlertPresenter presenter;
            if (a.pressed)
                presenter.queueResponse(*a.pressed);
            else
                presenter.queueWindowClosed();
            EXPECT_EQ(c.run(), a.expected);
        }
    }
}

TEST(AlertHelper, TheQtAlertAnswersItsButtonsInOrder)
{
    struct Press
    {
        QString button;
        AlertButtonReturn expected;
    };
    for (const Press &p : {Press{"Save", 1000}, Press{"Don't Save", 1001}, Press{"Cancel", 1002}}) {
        SCOPED_TRACE(p.button.toStdString());
        QTimer poll;
        // Fires inside the modal loop that criticalWithTitle runs, and does nothing until the box
        // is the active modal widget.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped first so that later ticks cannot act on the box while it closes.
            poll.stop();
            EXPECT_EQ(box->text(), title);
            EXPECT_EQ(box->informativeText(), message);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            // The first title, Save, is the default button.
            EXPECT_EQ(box->defaultButton() ? box->defaultButton()->text() : QString(), "Save");
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == p.button) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no such button";
            // Closes the box when the title is missing, so the blocking call returns instead of
            // hanging.
            box->done(0);
        });
        // Polls every 5 ms and must be started before the call below, which does not return until
        // a button is clicked.
        poll.start(5);
        EXPECT_EQ(AlertHelper::criticalWithTitle(title, message, "Save", "Don't Save", "Cancel"),
                  p.expected);
    }
}
