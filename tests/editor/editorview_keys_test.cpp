/*
 * Drives a NoteEditor with simulated key presses in a window that also holds a line edit above it
 * and another below it, so focus leaving on Tab would show. SetUp resets the defaults and
 * registers the editor's fall-backs. It writes a tab-action file with the single entry "sig", then
 * asserts that the window is active and the editor holds focus, because the key tests depend on
 * both. TearDown destroys the window before it removes the tab-action file and resets the
 * defaults.
 */
#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "editor/tabactions.h"
#include "platform/userdefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The editor's keys as a Linux user expects them: Tab and Shift+Tab stay in the text,
// Shift+Tab outdents, both redo keys redo.
namespace {
class EditorKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        // Creates the directory that holds the tab-action file before the file is written into it.
        const QString path = TabActions::tabActionFilePath();
        QDir().mkpath(QFileInfo(path).path());
        // With this action, typing "sig" and then Tab expands to "Regards, {*}", as the tab-action
        // test checks.
        TabActions::writeTabActions({{"sig", "Regards, {*}"}}, path);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        before = new QLineEdit(window.get());
        view = new NoteEditor(window.get());
        after = new QLineEdit(window.get());
        layout->addWidget(before);
        layout->addWidget(view);
        layout->addWidget(after);
        window->resize(400, 300);
        view->setUp();
        window->show();
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        // ASSERT stops the test at once if the window never becomes active or the focus ends up
        // elsewhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(view->hasFocus());
    }
    void TearDown() override
    {
        window.reset();
        QFile::remove(TabActions::tabActionFilePath());
        UserDefaults::resetStandardForTesting();
    }
    std::unique_ptr<QWidget> window;
    QLineEdit *before = nullptr;
    NoteEditor *view = nullptr;
    QLineEdit *after = nullptr;
};
} // namespace

TEST_F(EditorKeysTest, TabAndShiftTabNeverLeaveTheEditor)
{
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool readOnly;
    };
    // Shift+Tab is covered both as Key_Backtab and as Tab with Shift, and both keys are also tried
    // in a read-only note, where the editor must still keep the focus.
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, false},
        {"Shift+Tab as sent by X11", Qt::Key_Backtab, Qt::ShiftModifier, false},
        {"Shift+Tab as Tab with Shift", Qt::Key_Tab, Qt::ShiftModifier, false},
        {"Tab in a locked note", Qt::Key_Tab, Qt::NoModifier, true},
        {"Shift+Tab in a locked note", Qt::Key_Backtab, Qt::ShiftModifier, true},
    };
    for (const Case &c : cases) {
        // The text, the read-only state and the focus are set again for each case, so one case's
        // key press cannot affect the next.
        view->setString(QStringLiteral("\tx"));
        view->setReadOnly(c.readOnly);
        view->setFocus();
        QTest::keyClick(view, c.key, c.modifiers);
        EXPECT_TRUE(view->hasFocus()) << c.name;
        EXPECT_FALSE(before->hasFocus() || after->hasFocus()) << c.name;
    }
    view->setReadOnly(false);
}

TEST_F(EditorKeysTest, ShiftTabOutdentsTheCaretLineOrTheSelectedLines)
{
    view->setString(QStringLiteral("a\n\t\tbc\n    d"));
    view->setSelectedRange({5, 0}); // between b and c
    // Only the caret's line loses a leading tab, and the caret moves back by the one removed
    // character, from 5 to 4.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->string(), QStringLiteral("a\n\tbc\n    d"));
    EXPECT_EQ(view->selectedRange(), (EditRange{4, 0}));

    view->selectAll();
    // With every line selected, the tab on line two and the four spaces on line three both go, and
    // the selection covers the whole new text of 6 characters.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->string(), QStringLiteral("a\nbc\nd"));
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 6}));
    // A third press finds nothing to remove, and as the two undos below show, it adds no step to
    // the history.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->string(), QStringLiteral("a\nbc\nd")) << "nothing left to outdent";

    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("a\n\tbc\n    d"));
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("a\n\t\tbc\n    d"));
    EXPECT_EQ(view->selectedRange(), (EditRange{5, 0}));
}

TEST_F(EditorKeysTest, TabStillIndentsAndExpandsTabActions)
{
    QTest::keyClicks(view, QStringLiteral("sig"));
    QTest::keyClick(view, Qt::Key_Tab);
    // The placeholder "{*}" becomes "{* MarkPoint *}" and is selected: {9,15} starts after the 9
    // characters of "Regards, " and covers its 15 characters.
    EXPECT_EQ(view->string(), QStringLiteral("Regards, {* MarkPoint *}"));
    EXPECT_EQ(view->selectedRange(), (EditRange{9, 15}));

    view->setString(QStringLiteral("- "));
    view->setSelectedRange({2, 0});
    // After a list marker, Tab puts a tab at the start of the line instead of at the caret, and
    // Shift+Tab then removes it again.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->string(), QStringLiteral("\t- "));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->string(), QStringLiteral("- "));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(EditorKeysTest, CtrlYAndCtrlShiftZRedoEvenWithAMenuShortcutOnTheKey)
{
    // A window whose menu binds the same keys: the editor answers them first.
    int triggered = 0;
    // Window actions bound to both redo keys count how often they fire in triggered, which must
    // stay 0 because the editor handles those keys itself.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}) {
        auto *action = new QAction(window.get());
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
        window->addAction(action);
    }
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    };
    // Each case types a word and undoes it with Ctrl+Z, asserting the text is empty, so that the
    // redo key pressed next must bring the word back.
    for (const Case &c : cases) {
        view->setString(QString());
        QTest::keyClicks(view, QStringLiteral("word"));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(view->string(), QString()) << c.name;
        QTest::keyClick(view, c.key, c.modifiers);
        EXPECT_EQ(view->string(), QStringLiteral("word")) << c.name;
    }
    EXPECT_EQ(triggered, 0);
}
