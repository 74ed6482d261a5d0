// The hot key on a real X server. The test in this file that runs in the suite
// starts the others in a child process of this executable under a display of its
// own (xvfb-run), where Qt runs on X11 and xdotool presses the keys.
#include "library/notebooks/notebookrecord.h"
#include "platform/userdefaults.h"
#include "shared/sandboxaccess.h"
#include "shell/generalpreferences.h"
#include "shell/globalhotkey.h"
#include "shell/traypopover.h"
#include "shell/x11hotkeygrabber.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
constexpr char childVariable[] = "LOREWICK_X11_CHILD";
constexpr int waitMs = 20000;

bool inChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

void runChild(const char *filter)
{
    for (const char *tool : {"xvfb-run", "xdotool", "Xvfb"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("xvfb-run", {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp",
                             QCoreApplication::applicationFilePath(),
                             QStringLiteral("--gtest_filter=%1").arg(filter)});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(240000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

int run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(waitMs))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int xdotool(const QStringList &arguments)
{
    return run("xdotool", arguments);
}

void saveShortcut(QKeyCombination combination)
{
    GeneralPreferences::saveShortcut(
        UserDefaults::standard(), combination.key()
                                      ? GeneralPreferences::recorderValueForCombination(combination)
                                      : QVariantMap());
}

// Another X client: whether it may grab the combination (it may not while we hold
// it). Lets go of it again straight away.
bool anotherClientCanGrab(std::uint8_t keycode, std::uint16_t modifiers)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, root, modifiers, keycode,
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool granted = error == nullptr;
    std::free(error);
    xcb_ungrab_key(connection, keycode, root, modifiers);
    xcb_disconnect(connection);
    return granted;
}

std::uint8_t keycodeOf(const char *keysymName)
{
    QProcess process;
    process.start("xmodmap", {"-pke"});
    // Without xmodmap: the usual codes of Xvfb's US keyboard.
    if (!process.waitForFinished(waitMs) || process.exitCode() != 0)
        return std::string(keysymName) == "h" ? 43 : 44;
    for (const QByteArray &line : process.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 4 && parts.at(3) == keysymName)
            return std::uint8_t(parts.at(1).toInt());
    }
    return 0;
}
} // namespace

TEST(HotKeyOnX11, GrabReleaseAndReplaceUnderXvfb)
{
    runChild("HotKeyOnX11Child.*");
}

TEST(HotKeyOnX11, TheRunningProgramOpensThePopoverUnderXvfb)
{
    runChild("ProgramOnX11Child.*");
}

TEST(HotKeyOnX11Child, GrabsActsOnReleaseAndLetsGoWhenChanged)
{
    if (!inChild())
        GTEST_SKIP() << "started only by HotKeyOnX11.GrabReleaseAndReplaceUnderXvfb";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    UserDefaults::resetStandardForTesting();
    saveShortcut(Qt::CTRL | Qt::ALT | Qt::Key_H);
    GlobalHotKey hotKey(UserDefaults::standard(), X11HotKeyGrabber::forApplication());
    ASSERT_TRUE(hotKey.registeredCombination());
    int triggered = 0;
    QObject::connect(&hotKey, &GlobalHotKey::triggered, [&] { ++triggered; });
    const std::uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const std::uint8_t h = keycodeOf("h");
    const std::uint8_t j = keycodeOf("j");
    ASSERT_NE(h, 0);

    ASSERT_EQ(xdotool({"key", "ctrl+alt+h"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered == 1; }, waitMs));
    // Another program cannot have it while we hold it.
    EXPECT_FALSE(anotherClientCanGrab(h, ctrlAlt));

    // With Num Lock on it works all the same.
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+h"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered == 2; }, waitMs));
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);

    // It acts when the key is released, not when it is pressed.
    ASSERT_EQ(xdotool({"keydown", "ctrl+alt+h"}), 0);
    QTest::qWait(200); // fixed: the press alone may not act
    EXPECT_EQ(triggered, 2);
    ASSERT_EQ(xdotool({"keyup", "h"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered == 3; }, waitMs));
    ASSERT_EQ(xdotool({"keyup", "ctrl+alt"}), 0);

    // A new combination: the old one is let go of and does nothing any more. Its
    // keys go first, so when the new one has acted the old one would have too.
    saveShortcut(Qt::CTRL | Qt::ALT | Qt::Key_J);
    // What the preferences' shortcutChanged() reaches.
    hotKey.setupGlobalShortcut();
    EXPECT_TRUE(anotherClientCanGrab(h, ctrlAlt));
    EXPECT_FALSE(anotherClientCanGrab(j, ctrlAlt));
    ASSERT_EQ(xdotool({"key", "ctrl+alt+h", "ctrl+alt+j"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered >= 4; }, waitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(triggered, 4);

    // Cleared in the preferences: let go of at once.
    saveShortcut(QKeyCombination());
    EXPECT_FALSE(hotKey.registeredCombination());
    EXPECT_TRUE(anotherClientCanGrab(j, ctrlAlt));
}

// The program itself: the hot key opens the popover, and a second launch with
// --toggle-popover toggles it in the running program.
TEST(ProgramOnX11Child, HotKeyAndToggleReachTheRunningProgram)
{
    if (!inChild())
        GTEST_SKIP() << "started only by HotKeyOnX11.TheRunningProgramOpensThePopoverUnderXvfb";
    QTemporaryDir home;
    for (const char *folder : {"tmp", "runtime", "config", "data", "cache", "book"})
        QDir().mkpath(home.filePath(folder));
    QFile::setPermissions(home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        UserDefaults settings(home.filePath("config/defaults.json"));
        const QString book = home.filePath("book");
        settings.setObject(NotebookRecord::listToVariant(
                               {{"Book", book, SandboxAccess::bookmarkDataForPath(book), {}}}),
                           NotebookRecord::DiarySaveDestinations);
        settings.setBool(true, "USE_STATUSBAR_TOOL");
        GeneralPreferences::saveShortcut(settings, GeneralPreferences::recorderValueForCombination(
                                                       Qt::CTRL | Qt::ALT | Qt::Key_K));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(childVariable);
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.filePath("tmp"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("LOREWICK_DEFAULTS_DIR", home.filePath("config"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    environment.insert("LANGUAGE", "en");
    const QString program = QCoreApplication::applicationDirPath() + "/lorewick";

    QProcess lorewick;
    lorewick.setProcessEnvironment(environment);
    lorewick.setProcessChannelMode(QProcess::ForwardedChannels);
    lorewick.start(program, {});
    ASSERT_TRUE(lorewick.waitForStarted());
    const auto popoverShown = [] {
        return xdotool({"search", "--onlyvisible", "--name", "^Lorewick Popover$"}) == 0;
    };
    const auto waitFor = [&](const std::function<bool()> &condition) {
        QElapsedTimer waited;
        waited.start();
        // Polls, since each look starts a program; ends early if the program died.
        while (!condition() && waited.elapsed() < 60000 && lorewick.state() == QProcess::Running)
            QTest::qWait(100);
        return condition();
    };
    // The program is up once its main window shows.
    ASSERT_TRUE(waitFor([] {
        return xdotool({"search", "--onlyvisible", "--class", "lorewick"}) == 0;
    }));
    EXPECT_FALSE(popoverShown());

    ASSERT_EQ(run(program, {"--toggle-popover"}, environment), 0);
    EXPECT_TRUE(waitFor(popoverShown));
    ASSERT_EQ(run(program, {"--toggle-popover"}, environment), 0);
    EXPECT_TRUE(waitFor([&] { return !popoverShown(); }));

    ASSERT_EQ(xdotool({"key", "ctrl+alt+k"}), 0);
    EXPECT_TRUE(waitFor(popoverShown));

    lorewick.terminate();
    if (!lorewick.waitForFinished(10000)) {
        lorewick.kill();
        lorewick.waitForFinished();
    }
}
