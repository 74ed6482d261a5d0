/*
 * Tests the alert presenters through AlertPresenter::current() and direct use. The Qt presenter is
 * driven by a timer that finds the modal QMessageBox while runModal blocks, then clicks, closes or
 * escapes it and checks the returned button code. The scripted presenter answers from a queue of
 * responses and records each request it is given. Whichever scripted presenter was made last and
 * is still alive is current; with none alive, the Qt default is current.
 */
#include "platform/window/alertpresenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Message and informative texts are fixed so that tests vary only titles and style; an empty title
// list asks for the default single button, which effectiveButtonTitles gives as "OK".
AlertRequest request(QStringList titles, AlertStyle style = AlertStyle::Warning)
{
    AlertRequest r;
    r.style = style;
    r.messageText = QStringLiteral("Headline");
    r.informativeText = QStringLiteral("Details below");
    r.buttonTitles = std::move(titles);
    return r;
}

// Runs the Qt presenter and, once its box is on screen, hands the box to `interact`
// (which must end it). A box left open is closed after a while so no test hangs.
int runQtAlert(const AlertRequest &r, const std::function<void(QMessageBox *)> &interact)
{
    QtAlertPresenter presenter;
    QTimer poll;
    int ticks = 0;
    bool interacted = false;
    // The first tick that finds a modal QMessageBox passes it to interact exactly once. Later
    // ticks count only while a box is still shown, so a box left open is ended after 200 ticks of
    // at least 5 ms each, about a second, and recorded as a failure.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!interacted) {
            interacted = true;
            interact(box);
        } else if (++ticks > 200) {
            ADD_FAILURE() << "the alert stayed open";
            box->done(0);
        }
    });
    poll.start(5);
    // The timer is started before runModal because runModal returns only once the box has ended,
    // and the timer's ticks are what end it.
    return presenter.runModal(r);
}

// Returns the first button whose text matches exactly, or nullptr; qobject_cast also gives nullptr
// for a matching button that is not a QPushButton.
QPushButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

TEST(QtAlertPresenter, AnswersThePressedButtonsCode)
{
    const QStringList threeTitles = {"Save", "Cancel", "Don't Save"};
    struct Case
    {
        QStringList titles;
        QString pressed;
        int expected;
    };
    // With no titles, the box shows a single OK button, and pressing it answers the first code.
    // With three titles, the code follows the title's position in the list, not the button's role.
    const Case cases[] = {
        {{}, QStringLiteral("OK"), AlertFirstButtonReturn},
        {{"Yes", "No"}, QStringLiteral("Yes"), AlertFirstButtonReturn},
        {{"Yes", "No"}, QStringLiteral("No"), AlertSecondButtonReturn},
        {threeTitles, QStringLiteral("Cancel"), AlertSecondButtonReturn},
        {threeTitles, QStringLiteral("Don't Save"), AlertThirdButtonReturn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pressed.toStdString());
        const int answer = runQtAlert(request(c.titles), [&](QMessageBox *box) {
            QPushButton *button = buttonTitled(box, c.pressed);
            // A failed assertion only leaves the lambda; the box then stays open until the timeout
            // path closes it.
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(QtAlertPresenter, ShowsTextsButtonsAndStyleAsAsked)
{
    AlertRequest r = request({"First", "Second", "Third"}, AlertStyle::Critical);
    // Markup and an ampersand in the headline let the label check below tell plain text from rich
    // text.
    r.messageText = QStringLiteral("<b>Could not save</b> «a & b»");
    runQtAlert(r, [&](QMessageBox *box) {
        EXPECT_TRUE(box->isModal());
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->text(), r.messageText);
        EXPECT_EQ(box->informativeText(), QStringLiteral("Details below"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Texts are shown as they are, never as markup.
        int textLabels = 0;
        // Counting labels that hold exactly one of the two texts, and expecting 2, shows that each
        // text is shown once in its own plain-text label.
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == r.messageText || label->text() == r.informativeText) {
                ++textLabels;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        EXPECT_EQ(textLabels, 2);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("First"));

        // Left to right in the order given, whatever the desktop's button order.
        QList<QAbstractButton *> buttons = box->buttons();
        // Sorting by global x compares the order on screen rather than the order of the buttons()
        // list.
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QStringList shown;
        for (QAbstractButton *button : buttons)
            shown.append(button->text());
        EXPECT_EQ(shown, QStringList({"First", "Second", "Third"}));
        // The interact callback must end the box; clicking the default button does that.
        box->defaultButton()->click();
    });

    // The styles not covered above, each shown with no titles, so the box holds just its one
    // button.
    const std::pair<AlertStyle, QMessageBox::Icon> icons[] = {
        {AlertStyle::Warning, QMessageBox::Warning},
        {AlertStyle::Informational, QMessageBox::Information}};
    for (const auto &[style, icon] : icons) {
        runQtAlert(request({}, style), [&](QMessageBox *box) {
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->buttons().size(), 1);
            box->buttons().constFirst()->click();
        });
    }
}

TEST(QtAlertPresenter, ClosingTheWindowAnswersTheLastButton)
{
    struct Case
    {
        QStringList titles;
        int expected;
    };
    // Closing answers the last title's code; with zero or one title, that is the first code.
    const Case cases[] = {
        {{}, AlertFirstButtonReturn},
        {{"Only"}, AlertFirstButtonReturn},
        {{"Replace", "Cancel"}, AlertSecondButtonReturn},
        {{"Save", "Don't Save", "Cancel"}, AlertThirdButtonReturn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.titles.join(QLatin1Char('/')).toStdString());
        const AlertRequest r = request(c.titles);
        // The presenter's static rule is checked against both ways of closing: the Escape key and
        // close().
        EXPECT_EQ(AlertPresenter::responseForClosedWindow(r), c.expected);
        const int byEscape = runQtAlert(r, [](QMessageBox *box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        });
        EXPECT_EQ(byEscape, c.expected);
        const int byClose = runQtAlert(r, [](QMessageBox *box) { box->close(); });
        EXPECT_EQ(byClose, c.expected);
    }
}

// Three answers are queued; each queued closed window is resolved against the request it answers.
TEST(ScriptedAlertPresenter, AnswersFromItsQueueAndRecordsEveryAlert)
{
    ScriptedAlertPresenter scripted;
    scripted.queueResponse(AlertSecondButtonReturn);
    scripted.queueWindowClosed();
    scripted.queueWindowClosed();
    EXPECT_EQ(scripted.pendingResponses(), 3);

    // Constructing the scripted presenter made it current.
    AlertPresenter &presenter = AlertPresenter::current();
    EXPECT_EQ(&presenter, &scripted);
    EXPECT_EQ(presenter.runModal(request({"A", "B"})), AlertSecondButtonReturn);
    // A closed window follows the Qt presenter's rule: the last button, or the only one.
    EXPECT_EQ(presenter.runModal(request({"A", "B", "C"}, AlertStyle::Critical)),
              AlertThirdButtonReturn);
    EXPECT_EQ(presenter.runModal(request({})), AlertFirstButtonReturn);
    // Nothing queued: the first button.
    EXPECT_EQ(presenter.runModal(request({"X", "Y", "Z"})), AlertFirstButtonReturn);
    EXPECT_EQ(scripted.pendingResponses(), 0);

    // Every runModal is recorded in call order, including the one answered by default.
    ASSERT_EQ(scripted.requests().size(), 4);
    const AlertRequest &second = scripted.requests().at(1);
    EXPECT_EQ(second.style, AlertStyle::Critical);
    EXPECT_EQ(second.messageText, QStringLiteral("Headline"));
    EXPECT_EQ(second.informativeText, QStringLiteral("Details below"));
    EXPECT_EQ(second.buttonTitles, QStringList({"A", "B", "C"}));
    EXPECT_TRUE(scripted.requests().at(2).buttonTitles.isEmpty());
    EXPECT_EQ(scripted.requests().at(2).effectiveButtonTitles(), QStringList{"OK"});
}

// current() follows the newest live scripted presenter, stacking like scopes.
TEST(ScriptedAlertPresenter, IsCurrentExactlyWhileItLives)
{
    AlertPresenter *qtDefault = &AlertPresenter::current();
    EXPECT_NE(dynamic_cast<QtAlertPresenter *>(qtDefault), nullptr);
    {
        ScriptedAlertPresenter outer;
        EXPECT_EQ(&AlertPresenter::current(), &outer);
        {
            ScriptedAlertPresenter inner;
            EXPECT_EQ(&AlertPresenter::current(), &inner);
            AlertPresenter::current().runModal(request({}));
            EXPECT_EQ(inner.requests().size(), 1);
            EXPECT_TRUE(outer.requests().isEmpty());
        }
        EXPECT_EQ(&AlertPresenter::current(), &outer);
    }
    EXPECT_EQ(&AlertPresenter::current(), qtDefault);

    // Ended out of order, the survivor is current and nothing dangles.
    auto first = std::make_unique<ScriptedAlertPresenter>();
    auto second = std::make_unique<ScriptedAlertPresenter>();
    second.reset();
    EXPECT_EQ(&AlertPresenter::current(), first.get());
    auto third = std::make_unique<ScriptedAlertPresenter>();
    first.reset();
    EXPECT_EQ(&AlertPresenter::current(), third.get());
    third.reset();
    EXPECT_EQ(&AlertPresenter::current(), qtDefault);
}
