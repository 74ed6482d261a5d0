// The engine settings: the interpreter test, the launch check and the interpreter
// pane's logic, driven headless with fake interpreters (small shell scripts),
// scripted alerts and a recording workspace.
#include "markup/conversiondriver.h"
#include "markup/interpretertester.h"
#include "markup/platformpolicy.h"
#include "markup/window/enginesettingscheck.h"
#include "markup/window/interpreterpanemodel.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/recordingworkspace.h"
#include "shared/helprequest.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Generation = PlatformPolicy::Generation;
using Box = InterpreterPaneModel::Box;

// These keys are shared by the launch check, the pane model and the conversion driver, and they
// are read and written only through the standard defaults. The launch table and the pane tests
// compare all four engine booleans together, so changing one key name changes what every case
// reads.
const QString builtinKey = QLatin1String(ConversionDriver::useBuiltinKey);
const QString customKey = QLatin1String(ConversionDriver::useCustomPhpKey);
const QString customPathKey = QLatin1String(ConversionDriver::customPhpPathKey);
const QString internKey = QLatin1String(EngineSettingsCheck::useInternPhpKey);
const QString compiledKey = QLatin1String(EngineSettingsCheck::useCompiledKey);
const QString bookmarkKey = QLatin1String(EngineSettingsCheck::customPhpBookmarkKey);

// Looks up a string in the MarkupInterpreter-Add table, so alert checks compare against the same
// localized text the code under test shows rather than against literals.
QString tableText(const char *key)
{
    return StringsTable::text(QStringLiteral("MarkupInterpreter-Add"), QLatin1String(key));
}

class EngineSettings : public ::testing::Test
{
protected:
    // Resets the defaults first so no key left by an earlier test leaks in. The time limit is put
    // back to 10s because several tests cut it to 200ms. The fake interpreters live in the
    // temporary dir and go away with the fixture.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        InterpreterTester::setTimeLimit(10s);
        ASSERT_TRUE(dir.isValid());
        // Prints a padded version line and then a second line, so one run checks both the trimming
        // and the rule that only the first line counts.
        goodPhp = script("php", "echo '  PHP 8.2.7 (cli) (built: today)  '\necho 'Copyright line'");
        silentPhp = script("silent-php", "exit 0");
        // The octal escape writes a byte that is not valid UTF-8 on its own, which is what drives
        // outputIsUtf8 to false.
        latin1Php = script("latin1-php", "printf 'PHP \\344\\n'");
        // No file is ever written at this path, so it stands for an interpreter that was deleted
        // after being chosen.
        missingPhp = dir.path() + QStringLiteral("/missing-php");
    }
    void TearDown() override
    {
        // Repeats the reset so a test that stops on a failed ASSERT still leaves the 10s limit and
        // clean defaults for the next test.
        InterpreterTester::setTimeLimit(10s);
        UserDefaults::resetStandardForTesting();
    }

    // Writes a shell script with a shebang. With executable false the owner execute bit is not
    // added, so the file exists but cannot be launched.
    QString script(const char *name, const QByteArray &body, bool executable = true)
    {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        TestSupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    // Reads the stored value on each call, so checks see whatever the code under test has written
    // since.
    bool key(const QString &name) const { return UserDefaults::standard().boolForKey(name); }
    // The argument order is intern, compiled, custom, builtin. This differs from the custom,
    // compiled, intern, builtin order that PaneLogic::keys() returns.
    void setKeys(bool intern, bool compiled, bool custom, bool builtin)
    {
        UserDefaults &d = UserDefaults::standard();
        d.setBool(intern, internKey);
        d.setBool(compiled, compiledKey);
        d.setBool(custom, customKey);
        d.setBool(builtin, builtinKey);
    }

    QTemporaryDir dir;
    QString goodPhp, silentPhp, latin1Php, missingPhp;
};

// ---------------------------------------------------------------- interpreter test

TEST_F(EngineSettings, InterpreterTestReadsTheFirstLineTrimmed)
{
    const InterpreterTestResult good = InterpreterTester::test(goodPhp);
    EXPECT_TRUE(good.ran);
    EXPECT_TRUE(good.outputIsUtf8);
    EXPECT_EQ(good.versionLine, QStringLiteral("PHP 8.2.7 (cli) (built: today)"));

    // A script that prints nothing still counts as ran. The empty versionLine is what later sets a
    // silent interpreter apart from a working one.
    const InterpreterTestResult silent = InterpreterTester::test(silentPhp);
    EXPECT_TRUE(silent.ran);
    EXPECT_TRUE(silent.versionLine.isEmpty());

    const InterpreterTestResult latin1 = InterpreterTester::test(latin1Php);
    EXPECT_TRUE(latin1.ran);
    EXPECT_FALSE(latin1.outputIsUtf8);
}

TEST_F(EngineSettings, InterpreterTestGetsOnlyTheVersionOption)
{
    // The script prints each argument followed by '|' and then the argument count. "-v|1"
    // therefore proves that exactly one argument, -v, was passed.
    const QString echoArgs = script("args-php", "printf '%s|' \"$@\"; echo \"$#\"");
    EXPECT_EQ(InterpreterTester::test(echoArgs).versionLine, QStringLiteral("-v|1"));
}

TEST_F(EngineSettings, InterpreterThatCannotRunOrHangsFailsTheTest)
{
    // A missing path, an empty path, a file without the execute bit and a directory all give ran
    // == false.
    EXPECT_FALSE(InterpreterTester::test(missingPhp).ran);
    EXPECT_FALSE(InterpreterTester::test(QString()).ran);
    EXPECT_FALSE(InterpreterTester::test(script("plain-file", "echo x", false)).ran);
    EXPECT_FALSE(InterpreterTester::test(dir.path()).ran);
    // A 200ms limit keeps the hang short. exec makes sleep the process being waited on, and
    // printing PHP first shows that output before a timeout does not rescue the run.
    InterpreterTester::setTimeLimit(200ms);
    EXPECT_FALSE(InterpreterTester::test(script("hanging-php", "echo PHP; exec sleep 30")).ran);
}

// ---------------------------------------------------------------- launch check

enum class Php { Good, Silent, Missing, Absent };

// One row of the launch table. The first four booleans are the keys before performCheck, the exp
// fields are the keys after it, and alert says whether exactly one critical alert is expected.
struct LaunchCase
{
    const char *name;
    bool intern, compiled, custom, builtin; // before
    Generation generation;
    Php php;
    bool expIntern, expCompiled, expCustom, expBuiltin; // after
    bool alert;
};

// Lets gtest print a failing case by its name instead of a byte dump of the struct.
void PrintTo(const LaunchCase &c, std::ostream *os)
{
    *os << c.name;
}

class LaunchCheck : public EngineSettings, public ::testing::WithParamInterface<LaunchCase>
{
};

TEST_P(LaunchCheck, RepairsTheKeysByTheFirstMatchingCase)
{
    const LaunchCase &c = GetParam();
    // The Override lasts only for this test body, so the generation applies only to this case's
    // check.
    PlatformPolicy::Override policy(c.generation);
    setKeys(c.intern, c.compiled, c.custom, c.builtin);
    // Php::Absent leaves the custom path key unset rather than storing an empty string.
    switch (c.php) {
    case Php::Good:
        UserDefaults::standard().setString(goodPhp, customPathKey);
        break;
    case Php::Silent:
        UserDefaults::standard().setString(silentPhp, customPathKey);
        break;
    case Php::Missing:
        UserDefaults::standard().setString(missingPhp, customPathKey);
        break;
    case Php::Absent:
        break;
    }
    // Created before performCheck so that any alert the check raises is recorded in requests().
    ScriptedAlertPresenter alerts;
    EngineSettingsCheck::performCheck();

    EXPECT_EQ(key(internKey), c.expIntern);
    EXPECT_EQ(key(compiledKey), c.expCompiled);
    EXPECT_EQ(key(customKey), c.expCustom);
    EXPECT_EQ(key(builtinKey), c.expBuiltin);
    // ASSERT rather than EXPECT, so first() is never taken from an empty list.
    ASSERT_EQ(alerts.requests().size(), c.alert ? 1 : 0);
    if (c.alert) {
        const AlertRequest &alert = alerts.requests().first();
        EXPECT_EQ(alert.style, AlertStyle::Critical);
        // The launch check uses the _START strings. The pane's refusal uses the variants without
        // that suffix.
        EXPECT_EQ(alert.messageText, tableText("NO_VALID_PHP_SELECTED_TITLE_START"));
        EXPECT_EQ(alert.informativeText, tableText("NO_VALID_PHP_SELECTED_MESSAGE_START"));
    }
}

// Worked row: in StandardWinsOverLaterCases, intern, compiled and custom start on and the custom
// path is missing. Afterwards only intern is off and builtin is on, while compiled and custom keep
// their values. No alert is raised, because the custom trial never runs once the standard case has
// matched. The last three custom rows show that the fallback target depends on the generation.
const LaunchCase launchCases[] = {
    // intern, compiled, custom, builtin → after
    {"FirstLaunchOn13TurnsBuiltinOn", false, false, false, false, Generation::Version13OrLater,
     Php::Absent, false, false, false, true, false},
    {"FirstLaunchOn12TurnsBuiltinOn", false, false, false, false, Generation::Version12,
     Php::Absent, false, false, false, true, false},
    {"FirstLaunchBefore12TurnsStandardOn", false, false, false, false, Generation::BeforeVersion12,
     Php::Absent, true, false, false, false, false},
    {"StandardBecomesBuiltinOn12", true, false, false, false, Generation::Version12, Php::Absent,
     false, false, false, true, false},
    {"StandardStaysBefore12", true, false, false, false, Generation::BeforeVersion12, Php::Absent,
     true, false, false, false, false},
    {"StandardWinsOverLaterCases", true, true, true, false, Generation::Version13OrLater,
     Php::Missing, false, true, true, true, false},
    {"FormerChoiceAlwaysBecomesBuiltin", false, true, false, false, Generation::BeforeVersion12,
     Php::Absent, false, false, false, true, false},
    {"WorkingCustomInterpreterStays", false, false, true, false, Generation::Version13OrLater,
     Php::Good, false, false, true, false, false},
    {"SilentCustomInterpreterStays", false, false, true, false, Generation::Version13OrLater,
     Php::Silent, false, false, true, false, false},
    {"DeletedCustomInterpreterFallsBackToBuiltin", false, false, true, false,
     Generation::Version13OrLater, Php::Missing, false, false, false, true, true},
    {"CustomWithoutPathFallsBackToBuiltin", false, false, true, false, Generation::Version12,
     Php::Absent, false, false, false, true, true},
    {"DeletedCustomInterpreterBefore12FallsBackToStandard", false, false, true, false,
     Generation::BeforeVersion12, Php::Missing, true, false, false, false, true},
    {"BuiltinAloneIsLeftAlone", false, false, false, true, Generation::BeforeVersion12,
     Php::Missing, false, false, false, true, false},
};

// Each row's name becomes its test name, so names must stay unique and be valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Table, LaunchCheck, ::testing::ValuesIn(launchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineSettings, HangingCustomInterpreterCannotBlockTheLaunch)
{
    // With a hanging interpreter and a 200ms limit, the synchronous check still returns. It treats
    // the run as failed: custom goes off, builtin goes on, and one alert is raised.
    InterpreterTester::setTimeLimit(200ms);
    setKeys(false, false, true, false);
    UserDefaults::standard().setString(script("hanging-php", "exec sleep 30"), customPathKey);
    ScriptedAlertPresenter alerts;
    EngineSettingsCheck::performCheck();
    EXPECT_FALSE(key(customKey));
    EXPECT_TRUE(key(builtinKey));
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(EngineSettings, BackgroundCheckLeavesTheCallerAtOnceAndSettlesLater)
{
    InterpreterTester::setTimeLimit(200ms);
    setKeys(false, false, true, false);
    UserDefaults::standard().setString(script("hanging-php", "exec sleep 30"), customPathKey);
    ScriptedAlertPresenter alerts;
    QObject context;
    bool settled = false;
    // Returns before the trial has an outcome, with the keys and alerts untouched. The callback
    // and the key changes arrive through the event loop, which qWaitFor spins for up to 30000 ms.
    EngineSettingsCheck::performCheckInBackground(&context, [&] { settled = true; });
    // The caller goes on before the trial has an outcome; it comes through its events.
    EXPECT_FALSE(settled);
    EXPECT_TRUE(key(customKey));
    EXPECT_TRUE(alerts.requests().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 30000));
    EXPECT_FALSE(key(customKey));
    EXPECT_TRUE(key(builtinKey));
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(EngineSettings, BackgroundCheckKeepsAChoiceMadeWhileItRan)
{
    InterpreterTester::setTimeLimit(200ms);
    setKeys(false, false, true, false);
    UserDefaults::standard().setString(script("hanging-php", "exec sleep 30"), customPathKey);
    ScriptedAlertPresenter alerts;
    QObject context;
    bool settled = false;
    EngineSettingsCheck::performCheckInBackground(&context, [&] { settled = true; });
    // The user picks a working interpreter before the old one's trial ends.
    UserDefaults::standard().setString(goodPhp, customPathKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 30000));
    EXPECT_TRUE(key(customKey));
    EXPECT_FALSE(key(builtinKey));
    EXPECT_TRUE(alerts.requests().isEmpty());

    // A caller that is gone gets nothing, and nothing changes.
    UserDefaults::standard().setString(missingPhp, customPathKey);
    settled = false;
    auto gone = std::make_unique<QObject>();
    EngineSettingsCheck::performCheckInBackground(gone.get(), [&] { settled = true; });
    gone.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled);
    EXPECT_TRUE(key(customKey));

    // Cases that need no trial are settled before the call returns.
    setKeys(false, true, false, false);
    EngineSettingsCheck::performCheckInBackground(&context, [&] { settled = true; });
    EXPECT_TRUE(settled);
    EXPECT_FALSE(key(compiledKey));
    EXPECT_TRUE(key(builtinKey));
}

// ---------------------------------------------------------------- pane logic

class PaneLogic : public EngineSettings
{
protected:
    // Which keys are on, in the order custom, former choice, standard, built-in.
    std::array<bool, 4> keys() const
    {
        // This order differs from setKeys, so expected arrays in these tests follow this order.
        return {key(customKey), key(compiledKey), key(internKey), key(builtinKey)};
    }
};

// Starting from all four keys on, turning one box on leaves only its key on. Custom is left out
// here because turning it on first needs a working stored interpreter, tested below.
TEST_F(PaneLogic, EachRadioBoxClearsTheOtherThree)
{
    struct Row
    {
        Box clicked;
        std::array<bool, 4> after;
    };
    const Row rows[] = {
        {Box::Compiled, {false, true, false, false}},
        {Box::Standard, {false, false, true, false}},
        {Box::Builtin, {false, false, false, true}},
    };
    for (const Row &row : rows) {
        setKeys(true, true, true, true);
        InterpreterPaneModel model;
        model.clickBox(row.clicked, true);
        EXPECT_EQ(keys(), row.after) << int(row.clicked);
    }
}

TEST_F(PaneLogic, TheOnlyBoxOnStaysOn)
{
    for (Box box : {Box::Compiled, Box::Standard, Box::Builtin}) {
        // Resets on each pass so only the one key set below is on when its box is clicked off.
        UserDefaults::resetStandardForTesting();
        InterpreterPaneModel model;
        UserDefaults::standard().setBool(true, InterpreterPaneModel::keyForBox(box));
        model.clickBox(box, false);
        EXPECT_TRUE(model.isBoxOn(box)) << int(box);
    }
    // The custom box is turned on again whenever standard and former choice are
    // off too, whatever the built-in box shows.
    setKeys(false, false, true, true);
    InterpreterPaneModel model;
    ScriptedAlertPresenter alerts;
    model.clickBox(Box::Custom, false);
    EXPECT_TRUE(key(customKey));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(PaneLogic, CustomBoxWithoutChosenInterpreterIsRefused)
{
    setKeys(false, false, false, true);
    InterpreterPaneModel model;
    // setUp runs before the click. With no stored path the click is refused: custom stays off,
    // builtin stays on, and one critical alert uses the non-_START strings.
    model.setUp();
    ScriptedAlertPresenter alerts;
    model.clickBox(Box::Custom, true);
    EXPECT_FALSE(key(customKey));
    EXPECT_TRUE(key(builtinKey));
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().style, AlertStyle::Critical);
    EXPECT_EQ(alerts.requests().first().messageText, tableText("NO_VALID_PHP_SELECTED_TITLE"));
    EXPECT_EQ(alerts.requests().first().informativeText,
              tableText("NO_VALID_PHP_SELECTED_MESSAGE"));
}

TEST_F(PaneLogic, CustomBoxWithWorkingInterpreterClearsTheOthers)
{
    // Intern, compiled and builtin start on. A working stored interpreter lets custom turn on and
    // clears the other three.
    setKeys(true, true, false, true);
    UserDefaults::standard().setString(goodPhp, customPathKey);
    InterpreterPaneModel model;
    model.setUp();
    ScriptedAlertPresenter alerts;
    model.clickBox(Box::Custom, true);
    EXPECT_EQ(keys(), (std::array<bool, 4>{true, false, false, false}));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(PaneLogic, InterpreterGoneSinceThePaneOpenedIsRefused)
{
    const QString php = script("vanishing-php", "echo PHP 8");
    UserDefaults::standard().setString(php, customPathKey);
    setKeys(false, false, false, true);
    InterpreterPaneModel model;
    model.setUp();
    // The file is removed after setUp has seen it, so the click must check the interpreter again
    // rather than trust setUp's result. The keys stay as they were and one alert is raised.
    QFile::remove(php);
    ScriptedAlertPresenter alerts;
    model.clickBox(Box::Custom, true);
    EXPECT_EQ(keys(), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(alerts.requests().size(), 1);
}

// Output that is not UTF-8 is refused like a failed run. The click adds no key and clears none, so
// builtin stays the one chosen engine.
TEST_F(PaneLogic, InterpreterWritingNonUtf8IsRefusedWithoutClearingTheOthers)
{
    UserDefaults::standard().setString(latin1Php, customPathKey);
    setKeys(false, false, false, true);
    InterpreterPaneModel model;
    model.setUp();
    ScriptedAlertPresenter alerts;
    model.clickBox(Box::Custom, true);
    // One engine stays chosen.
    EXPECT_EQ(keys(), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(PaneLogic, StartShowsTheStoredInterpretersVersionLine)
{
    struct Row
    {
        QString stored;
        QString message;
        QString path;
    };
    // A working path shows its version line, and a silent one shows the cannot-communicate
    // message. For a missing file, both the message and the shown path are empty even though a
    // path is stored.
    const Row rows[] = {
        {goodPhp, QStringLiteral("PHP 8.2.7 (cli) (built: today)"), goodPhp},
        {silentPhp, InterpreterPaneModel::cannotCommunicateMessage(), silentPhp},
        {missingPhp, QString(), QString()},
    };
    for (const Row &row : rows) {
        UserDefaults::standard().setString(row.stored, customPathKey);
        InterpreterPaneModel model;
        model.setUp();
        EXPECT_EQ(model.messageText(), row.message) << row.stored.toStdString();
        EXPECT_EQ(model.pathToPHPBinary(), row.path);
    }
}

// Selecting a working binary stores its path and a non-empty bookmark and shows its version line,
// but leaves the engine keys alone. The chooser then starts in that binary's folder, here
// dir.path().
TEST_F(PaneLogic, ChoosingAWorkingInterpreterStoresItWithoutChangingTheEngine)
{
    setKeys(false, false, false, true);
    InterpreterPaneModel model;
    ScriptedAlertPresenter alerts;
    model.selectPHPBinary(goodPhp);
    EXPECT_EQ(UserDefaults::standard().stringForKey(customPathKey), goodPhp);
    EXPECT_FALSE(UserDefaults::standard().dataForKey(bookmarkKey).isEmpty());
    EXPECT_EQ(model.messageText(), QStringLiteral("PHP 8.2.7 (cli) (built: today)"));
    EXPECT_EQ(model.pathToPHPBinary(), goodPhp);
    EXPECT_EQ(keys(), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_EQ(model.chooserStartFolder(), dir.path());
}

// A silent binary is still stored. The single alert it raises sets no button titles.
TEST_F(PaneLogic, ChoosingASilentInterpreterWarnsAndStoresIt)
{
    InterpreterPaneModel model;
    ScriptedAlertPresenter alerts;
    model.selectPHPBinary(silentPhp);
    EXPECT_EQ(UserDefaults::standard().stringForKey(customPathKey), silentPhp);
    EXPECT_EQ(model.messageText(), QStringLiteral("Can't communicate with PHP Binary"));
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText, QStringLiteral("Can't communicate with file"));
    EXPECT_TRUE(alerts.requests().first().informativeText.contains(
        QStringLiteral("wasn't able to communicate with the selected binary")));
    EXPECT_TRUE(alerts.requests().first().buttonTitles.isEmpty());
}

// A file that cannot run logs an exception line and raises one critical alert with three buttons.
// The queued answer decides what follows: the first button reveals the file, the second asks for
// the CustomPHPInterpreter help page, and the third does neither. In no case is the path stored.
TEST_F(PaneLogic, ChoosingAFileThatCannotRunOffersFileManagerAndHelp)
{
    const QString plain = script("not-a-program", "x", false);
    struct Row
    {
        int answer;
        bool revealed;
        bool helped;
    };
    for (const Row row :
         {Row{AlertFirstButtonReturn, true, false}, Row{AlertSecondButtonReturn, false, true},
          Row{AlertThirdButtonReturn, false, false}}) {
        // Reset on each pass because the last check expects no stored path at all.
        UserDefaults::resetStandardForTesting();
        RecordingWorkspace workspace;
        QObject observer;
        QStringList helpPages;
        // The observer ties the connection's lifetime to this pass, so the lambda never writes to
        // helpPages after the list has gone out of scope.
        QObject::connect(&HelpRequest::shared(), &HelpRequest::pageAsked, &observer,
                         [&](const QString &page) { helpPages << page; });
        ScriptedAlertPresenter alerts;
        // The answer is queued before selectPHPBinary, so the alert it raises returns that button.
        alerts.queueResponse(row.answer);
        LogCapture log;
        InterpreterPaneModel model;
        model.selectPHPBinary(plain);

        EXPECT_TRUE(log.contains(QStringLiteral("EXCEPTION NSTASK: ")));
        ASSERT_EQ(alerts.requests().size(), 1);
        const AlertRequest &alert = alerts.requests().first();
        EXPECT_EQ(alert.style, AlertStyle::Critical);
        EXPECT_EQ(alert.messageText, tableText("PHP_INT_FAIL_TITLE"));
        EXPECT_EQ(alert.buttonTitles, (QStringList{tableText("PHP_INT_FAIL_BUTTON_FINDER"),
                                                   tableText("PHP_INT_FAIL_BUTTON_HELP"),
                                                   tableText("PHP_INT_FAIL_BUTTON_CANCEL")}));
        EXPECT_EQ(!workspace.requests.isEmpty(), row.revealed);
        if (row.revealed)
            EXPECT_EQ(workspace.requests.first(),
                      (RecordingWorkspace::Request{RecordingWorkspace::Action::RevealFile, plain,
                                                   QString()}));
        EXPECT_EQ(helpPages, row.helped ? QStringList{"CustomPHPInterpreter"} : QStringList{});
        EXPECT_FALSE(UserDefaults::standard().contains(customPathKey));
    }
}

TEST_F(PaneLogic, ChooserStartsInUsrBinWithoutStoredInterpreter)
{
    InterpreterPaneModel model;
    // With no stored path the chooser falls back to /usr/bin rather than to the fixture dir.
    EXPECT_EQ(model.chooserStartFolder(), QStringLiteral("/usr/bin"));
}

TEST_F(PaneLogic, StandardBoxOnlyBeforeVersion12)
{
    InterpreterPaneModel model;
    {
        // The inner block ends this Override before the next one is made. The same model answers
        // differently under each, so visibility is read per call from the current generation.
        PlatformPolicy::Override policy(Generation::Version12);
        EXPECT_FALSE(model.isStandardBoxVisible());
    }
    PlatformPolicy::Override policy(Generation::BeforeVersion12);
    EXPECT_TRUE(model.isStandardBoxVisible());
}

} // namespace
