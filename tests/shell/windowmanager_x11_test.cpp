// The program's windows on a real X server with a window manager running (openbox),
// where the desktop, not the program, decides which window is active while a menu is
// open. The test in this file that runs in the suite starts the others in a child
// process of this executable under a display of its own; xdotool moves the pointer
// and clicks, so that every event comes through the X server.
#include "editor/noteeditor.h"
#include "library/notes/noteactions.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesharing.h"
#include "library/windows/mainwindow.h"
#include "platform/filemanager.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shell/appdelegate.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
// Its presence marks the child process that runUnderWindowManager starts; SetUp, TearDown and
// SetUpTestSuite check it, so the fixture's tests skip when they run in the ordinary suite.
constexpr char wmChildVariable[] = "LOREWICK_WM_CHILD";

bool inWindowManagerChild()
{
    return qEnvironmentVariableIsSet(wmChildVariable);
}

// Runs this same executable under xvfb-run, limited to the tests matched by `filter`, and judges
// the child by its exit code and by gtest's summary lines in its merged output. An ASSERT here
// returns only from this helper, but its failure still counts against the calling test.
void runUnderWindowManager(const char *filter)
{
    for (const char *tool : {"xvfb-run", "xdotool", "Xvfb", "openbox"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(wmChildVariable, "1");
    // Forcing xcb and removing WAYLAND_DISPLAY makes Qt in the child connect to the Xvfb display
    // rather than to a Wayland session.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // `-a` picks a free display number, so several runs can share a machine; the screen is
    // 1280x800 at 24 bits and takes no TCP connections.
    child.start("xvfb-run", {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp",
                             QCoreApplication::applicationFilePath(),
                             QStringLiteral("--gtest_filter=%1").arg(filter)});
    ASSERT_TRUE(child.waitForStarted());
    // All of the child's tests together get 240 seconds.
    const bool finished = child.waitForFinished(240000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  FAILED  ]")) << output.toStdString();
}

// Whether a window manager has announced itself on the root window.
bool windowManagerAnnounced()
{
    // A null display name means the DISPLAY variable, here the one xvfb-run set; the connection
    // object must be disconnected even when it carries an error.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // only_if_exists is 1, so the atom comes back NONE when no client has interned the name;
    // `sizeof name - 1` leaves out the terminating zero.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    bool found = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // Reads at most one 32-bit window id from the root window's property; any value at all
        // counts as an announced window manager.
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        found = property && xcb_get_property_value_length(property) > 0;
        // xcb replies are malloc'd and are released with free, which also accepts null.
        std::free(property);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return found;
}

// Gives xdotool's exit code, or -1 if it did not start, ran past 20 seconds, or crashed.
int runXdotool(const QStringList &arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForStarted() || !process.waitForFinished(20000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Moves the pointer onto the middle of `area` of `widget`, through the X server.
void pointerTo(const QWidget *widget, const QRect &area)
{
    // xdotool needs screen coordinates, hence mapToGlobal; `--sync` waits until the pointer has
    // really moved.
    const QPoint at = widget->mapToGlobal(area.center());
    ASSERT_EQ(runXdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}),
              0);
}

void clickPointer()
{
    // Presses and releases button 1 wherever the pointer is now.
    ASSERT_EQ(runXdotool({"click", "1"}), 0);
}

using TestSupport::readFile;
using TestSupport::writeFile;

class WindowManagerChild : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP here still leads gtest to call TearDown, which therefore repeats this check.
        if (!inWindowManagerChild())
            GTEST_SKIP() << "started only by WindowManagerOnX11, under its own display";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_NE(windowManager, nullptr) << "openbox did not start";
        // openbox is started asynchronously by SetUpTestSuite, so the test waits up to 20 seconds
        // for it to claim the display.
        ASSERT_TRUE(QTest::qWaitFor(windowManagerAnnounced, 20000));

        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal"});
        // Row 0 of the list is later expected to show "alpha".
        writeFile(journal("Alpha.txt"), "alpha");
        writeFile(journal("Beta.txt"), "beta");
        delegate = std::make_unique<AppDelegate>();
        window = std::make_unique<MainWindow>();
        // The delegate is given its window before setUp.
        delegate->setWindow(window.get());
        delegate->setUp();
        ASSERT_NO_FATAL_FAILURE(TestSupport::showMainWindow(*window));
        // Pointer coordinates are only meaningful once the window is mapped on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // The window is destroyed before the delegate; the base TearDown runs only where the base
        // SetUp ran.
        window.reset();
        delegate.reset();
        if (inWindowManagerChild())
            MainWindowFixture::TearDown();
    }

    // One window manager for the child's tests: it runs until the display goes.
    static void SetUpTestSuite()
    {
        if (!inWindowManagerChild())
            return;
        // Shared by every test of the fixture; it stays null if openbox fails to start, which
        // SetUp then reports.
        windowManager = new QProcess;
        windowManager->start("openbox", {"--sm-disable"});
        if (!windowManager->waitForStarted()) {
            delete windowManager;
            windowManager = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (!windowManager)
            return;
        // Asks openbox to quit, and kills it if it has not exited after 10 seconds.
        windowManager->terminate();
        if (!windowManager->waitForFinished(10000)) {
            windowManager->kill();
            windowManager->waitForFinished();
        }
        delete windowManager;
        windowManager = nullptr;
    }

    // Takes the first entry of the menu bar as the File menu.
    QMenu *fileMenu() const { return window->menuBar()->actions().first()->menu(); }
    // Finds a submenu of File by its translated title from StringsTable; gives null when none
    // matches.
    QAction *fileItem(const char *key) const
    {
        const QString title = StringsTable::text("MainMenu", key);
        for (QAction *item : fileMenu()->actions())
            if (item->menu() && item->menu()->title() == title)
                return item;
        return nullptr;
    }

    // Opens File and the submenu named `key` with the pointer, as a user does.
    QMenu *openFileSubmenu(const char *key)
    {
        QMenuBar *bar = window->menuBar();
        // The click goes through the X server, so the window manager, not Qt alone, decides
        // activation while the menu opens.
        pointerTo(bar, bar->actionGeometry(bar->actions().first()));
        clickPointer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileMenu()->isVisible(); }, 20000));
        QAction *item = fileItem(key);
        EXPECT_NE(item, nullptr) << key;
        if (!item)
            return nullptr;
        // Hovering an item that has a submenu opens it; no click is needed.
        pointerTo(fileMenu(), fileMenu()->actionGeometry(item));
        // The submenu is returned even if the wait failed; callers only assert that it is
        // non-null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return item->menu()->isVisible(); }, 20000)) << key;
        return item->menu();
    }

    void closeMenus()
    {
        // Three Escapes so that the submenu, the File menu and any other open level are all
        // closed.
        ASSERT_EQ(runXdotool({"key", "Escape", "Escape", "Escape"}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileMenu()->isVisible(); }, 20000));
    }

    static inline QProcess *windowManager = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};
} // namespace

// The only test that runs in the ordinary suite; its filter selects every WindowManagerChild test
// for the child.
TEST(WindowManagerOnX11, MenusFollowTheWindowTheyWereOpenedFrom)
{
    runUnderWindowManager("WindowManagerChild.*");
}

TEST_F(WindowManagerChild, QuickExportAndTheNoteSubmenusAreReachableFromTheEditorAndTheList)
{
    QString destination;
    // The chooser captures `destination` by reference, so the path assigned later is the one the
    // export writes to, with no dialog shown.
    window->noteActions().sharing().setExportDestinationChooserForTesting(
        [&](QWidget *, const QString &, const QString &) { return destination; });
    TestSupport::selectRow(*window, 0);
    ASSERT_EQ(window->theEditor()->string(), "alpha");
    QListView *list = window->noteList().view();

    // Every check below is repeated with focus first in the editor, then in the note list.
    for (QWidget *focus :
         {static_cast<QWidget *>(window->theEditor()), static_cast<QWidget *>(list)}) {
        SCOPED_TRACE(focus->metaObject()->className());
        focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }, 20000));

        for (const char *key : {"MENU_FILE_QUICK_EXPORT", "MENU_FILE_SHARE"}) {
            QMenu *submenu = openFileSubmenu(key);
            ASSERT_NE(submenu, nullptr);
            // Every item of Quick Export and Share must be enabled.
            for (QAction *item : submenu->actions())
                EXPECT_TRUE(item->isEnabled()) << key << " " << item->text().toStdString();
            ASSERT_NO_FATAL_FAILURE(closeMenus());
        }
        QMenu *duplicateTo = openFileSubmenu("MENU_FILE_DUPLICATE_TO");
        ASSERT_NE(duplicateTo, nullptr);
        // Duplicate To must offer exactly one item, and that item must be enabled.
        ASSERT_EQ(duplicateTo->actions().size(), 1);
        EXPECT_TRUE(duplicateTo->actions().first()->isEnabled());
        ASSERT_NO_FATAL_FAILURE(closeMenus());
    }

    // A click on a format exports the note shown.
    destination = dir.filePath("Alpha.txt");
    // The spy is set up before the click so it cannot miss the signal; its second argument is
    // expected to be true.
    QSignalSpy finished(&window->noteActions().sharing(), &NoteSharing::quickExportFinished);
    QMenu *quickExport = openFileSubmenu("MENU_FILE_QUICK_EXPORT");
    ASSERT_NE(quickExport, nullptr);
    QAction *plainText = quickExport->actions().first();
    pointerTo(quickExport, quickExport->actionGeometry(plainText));
    // Waiting for the highlight makes sure the click lands on the plain-text item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quickExport->activeAction() == plainText; }, 20000));
    clickPointer();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.first().at(1).toBool());
    EXPECT_EQ(readFile(destination).trimmed(), "alpha");
}

// Selected text dragged with the mouse to another place in the editor moves there,
// as one step to undo; with Ctrl held at the drop it is copied.
TEST_F(WindowManagerChild, SelectedTextDraggedInsideTheEditorMoves)
{
    TestSupport::selectRow(*window, 0);
    NoteEditor *editor = window->theEditor();
    ASSERT_EQ(editor->string(), "alpha");
    // Each row holds the key held at the drop (none means a move) and the text expected
    // afterwards.
    struct Row
    {
        const char *modifier;
        QString after;
    };
    // With "one two three" and "two" selected, a move to the end leaves "one " + " three" + "two"
    // = "one  threetwo", with two spaces; a copy keeps the original and appends, giving "one two
    // threetwo".
    for (const Row &row : {Row{nullptr, "one  threetwo"}, Row{"ctrl", "one two threetwo"}}) {
        SCOPED_TRACE(row.modifier ? row.modifier : "no key");
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, "one two three");
        ASSERT_EQ(editor->string(), "one two three");
        // Start 4 and length 3 select characters 4 to 6.
        editor->setSelectedRange({4, 3}); // "two"
        QTextCursor inside = editor->textCursor();
        // Position 5 lies inside the selection, so the press starts a drag instead of a new
        // selection.
        inside.setPosition(5);
        const QPoint from = editor->viewport()->mapToGlobal(editor->cursorRect(inside).center());
        QTextCursor end = editor->textCursor();
        end.setPosition(13);
        // 40 pixels right of the end of the text, past the last character, so the drop lands at
        // the end.
        const QPoint to =
            editor->viewport()->mapToGlobal(editor->cursorRect(end).center() + QPoint(40, 0));
        // One run of xdotool: the X server queues the pointer's moves in order, however
        // long the program takes to start the drag.
        QStringList steps{
            "mousemove", "--sync", QString::number(from.x()), QString::number(from.y()),
            "mousedown", "1"};
        // Six steps along the line; step 3, for example, is halfway between `from` and `to`. The
        // pointer thus moves well beyond Qt's drag start distance while the button is down.
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = from + (to - from) * step / 6;
            steps << "mousemove"
                  << "--sync" << QString::number(at.x()) << QString::number(at.y());
        }
        // Ctrl goes down after the drag is under way and before the final move, so it is held at
        // the drop.
        if (row.modifier)
            steps << "keydown" << row.modifier;
        // A last one-pixel move gives the drag a pointer event after Ctrl is down.
        steps << "mousemove"
              << "--sync" << QString::number(to.x() + 1) << QString::number(to.y()) << "mouseup"
              << "1";
        if (row.modifier)
            steps << "keyup" << row.modifier;
        // Started without waiting, so this process keeps handling events through qWaitFor while
        // xdotool plays the steps.
        QProcess drag;
        drag.start("xdotool", steps);
        ASSERT_TRUE(drag.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->string() == row.after; }, 20000))
            << editor->string().toStdString();
        // xdotool must have exited, with Ctrl released, before the next row types its text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 20000));
        // One undo must restore the whole text, which shows the move was a single step; the copy
        // row is not undone.
        if (!row.modifier) {
            editor->undo();
            EXPECT_EQ(editor->string(), "one two three");
        }
    }
}
