// The two engine panes as widgets, on the offscreen platform.
#include "markup/conversiondriver.h"
#include "markup/platformpolicy.h"
#include "markup/window/enginesettingscheck.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/recordingworkspace.h"
#include "shared/helprequest.h"
#include "shared/window/weblinks.h"
#include "shell/interpreterpane.h"
#include "shell/multimarkdownpane.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Keys of the pane's interpreter boxes, used to check which setting a click wrote.
const QString builtinKey = QLatin1String(ConversionDriver::useBuiltinKey);
const QString customKey = QLatin1String(ConversionDriver::useCustomPhpKey);
const QString compiledKey = QLatin1String(EngineSettingsCheck::useCompiledKey);

// Each test starts with fresh defaults and gets its own temporary folder.
class Panes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    // Writes an executable shell script named php that prints only a version line; the pane shows
    // that output once it runs the interpreter.
    QString php()
    {
        const QString path = dir.path() + QStringLiteral("/php");
        TestSupport::writeFile(path, "#!/bin/sh\necho 'PHP 8.2.7 (cli)'\n");
        // Without the owner's execute bit the script could not be run.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    // Removed with its contents when the test ends.
    QTemporaryDir dir;
};

TEST_F(Panes, InterpreterPaneShowsTheSettings)
{
    // Pins the platform generation for this scope: from 13 on the standard box is hidden and the
    // compiled box shown.
    PlatformPolicy::Override policy(PlatformPolicy::Generation::Version13OrLater);
    UserDefaults::standard().setBool(true, builtinKey);
    const QString interpreter = php();
    UserDefaults::standard().setString(interpreter,
                                       QLatin1String(ConversionDriver::customPhpPathKey));
    InterpreterPane pane;
    const InterpreterPane::Outlets &ui = pane.outletsForTesting();
    pane.preferenceView()->show();

    EXPECT_TRUE(ui.checkbox_useBuiltin->isChecked());
    EXPECT_FALSE(ui.checkbox_useCustomPHP->isChecked());
    EXPECT_FALSE(ui.checkbox_useStandard->isVisible());
    EXPECT_TRUE(ui.checkbox_useCompiled->isVisible());
    EXPECT_EQ(ui.checkbox_useBuiltin->text(),
              StringsTable::text(QStringLiteral("MarkupInterpreter"),
                                 QStringLiteral("checkbox_useBuiltin")));
    // The message shows the script's output, so the pane ran the stored interpreter.
    EXPECT_EQ(ui.textfield_customPHPMessage->text(), QStringLiteral("PHP 8.2.7 (cli)"));
    EXPECT_EQ(ui.pathToPHPBinary->text(), interpreter);
    // The path changes only through the Choose button.
    EXPECT_TRUE(ui.pathToPHPBinary->isReadOnly());
}

TEST_F(Panes, StandardBoxShownBeforeVersion12)
{
    // Before version 12 the standard box is shown.
    PlatformPolicy::Override policy(PlatformPolicy::Generation::BeforeVersion12);
    InterpreterPane pane;
    pane.preferenceView()->show();
    EXPECT_TRUE(pane.outletsForTesting().checkbox_useStandard->isVisible());
}

// The boxes act as one choice: turning one on writes its key and clears the others.
TEST_F(Panes, ClickingABoxWritesItsKeyAndClearsTheOthers)
{
    UserDefaults::standard().setBool(true, builtinKey);
    InterpreterPane pane;
    const InterpreterPane::Outlets &ui = pane.outletsForTesting();
    ui.checkbox_useCompiled->click();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(compiledKey));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(builtinKey));
    EXPECT_TRUE(ui.checkbox_useCompiled->isChecked());
    EXPECT_FALSE(ui.checkbox_useBuiltin->isChecked());

    // Clicking the only box that is on leaves it on.
    ui.checkbox_useCompiled->click();
    EXPECT_TRUE(ui.checkbox_useCompiled->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(compiledKey));

    // Custom without an interpreter: alert, box off.
    ScriptedAlertPresenter alerts;
    // No interpreter path is stored, so the custom box is refused with one alert.
    ui.checkbox_useCustomPHP->click();
    EXPECT_FALSE(ui.checkbox_useCustomPHP->isChecked());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(customKey));
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(Panes, ChooseButtonStoresTheChosenInterpreter)
{
    InterpreterPane pane;
    const QString interpreter = php();
    QString startedIn;
    // Replaces the file dialog; it records the start folder and returns the chosen path.
    pane.setFileChooser([&](QWidget *, const QString &start) {
        startedIn = start;
        return interpreter;
    });
    pane.outletsForTesting().button_selectPHPBinary->click();
    // With no stored path the chooser starts in /usr/bin.
    EXPECT_EQ(startedIn, QStringLiteral("/usr/bin"));
    EXPECT_EQ(pane.outletsForTesting().pathToPHPBinary->text(), interpreter);
    EXPECT_EQ(pane.outletsForTesting().textfield_customPHPMessage->text(),
              QStringLiteral("PHP 8.2.7 (cli)"));

    // Cancel in the panel changes nothing.
    pane.setFileChooser([](QWidget *, const QString &) { return QString(); });
    pane.outletsForTesting().button_selectPHPBinary->click();
    EXPECT_EQ(pane.outletsForTesting().pathToPHPBinary->text(), interpreter);
}

TEST_F(Panes, HelpButtonAsksForTheCustomInterpreterPage)
{
    InterpreterPane pane;
    QObject observer;
    QStringList received;
    // The observer is the connection's context, so the connection ends with this test.
    QObject::connect(&HelpRequest::shared(), &HelpRequest::pageAsked, &observer,
                     [&](const QString &page) { received << page; });
    pane.outletsForTesting().button_showPHPInterpreterHelp->click();
    EXPECT_EQ(received, QStringList{"CustomPHPInterpreter"});
}

TEST_F(Panes, MultiMarkdownPaneShowsAndClearsTheStoredProgram)
{
    // With a program stored the button reads "reset"; clicking it empties the key and switches the
    // message and label back to the check state.
    const QString key = QLatin1String(ConversionDriver::mmdExecutablePathKey);
    UserDefaults::standard().setString(QStringLiteral("/opt/bin/multimarkdown"), key);
    MultiMarkdownPane pane;
    const MultiMarkdownPane::Outlets &ui = pane.outletsForTesting();
    const QString table = QStringLiteral("Preferences_MultiMarkdownExe-Add");
    EXPECT_EQ(ui.textfield_MMD_message->text(), QStringLiteral("/opt/bin/multimarkdown"));
    EXPECT_EQ(ui.button_MMD_Check->text(), StringsTable::text(table, "MMD_LABEL_RESET"));
    ui.button_MMD_Check->click();
    EXPECT_EQ(UserDefaults::standard().stringForKey(key), QString());
    EXPECT_EQ(ui.textfield_MMD_message->text(),
              StringsTable::text(table, "MMD_USE_PERL_VERSION_MESSAGE"));
    EXPECT_EQ(ui.button_MMD_Check->text(), StringsTable::text(table, "MMD_LABEL_CHECK"));
}

TEST_F(Panes, MultiMarkdownPaneOpensTheFolderAndTheReleasesPage)
{
    // Records the open requests the pane makes instead of opening anything.
    RecordingWorkspace workspace;
    MultiMarkdownPane pane;
    pane.outletsForTesting().button_MMD_ShowUSRBinFolder->click();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().action, RecordingWorkspace::Action::OpenFile);
    // The folder button opens /usr/local/bin/.
    EXPECT_EQ(workspace.requests.first().target, QStringLiteral("/usr/local/bin/"));

    // Only the releases address is set; the pane opens it as given.
    WebLinks::setLinkSettingsForTesting(
        WebLinks::LinkSettings{{}, {}, {}, {}, QStringLiteral("https://mmd.test/releases")});
    UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
    pane.outletsForTesting().button_MMD_CallWebsite->click();
    // Restored right after the click, before any assert can end the test, so later tests see the
    // normal settings.
    WebLinks::setLinkSettingsForTesting(std::nullopt);
    ASSERT_EQ(workspace.requests.size(), 2);
    EXPECT_EQ(workspace.requests.last().action, RecordingWorkspace::Action::OpenUrl);
    EXPECT_EQ(workspace.requests.last().target, QStringLiteral("https://mmd.test/releases"));
}

} // namespace
