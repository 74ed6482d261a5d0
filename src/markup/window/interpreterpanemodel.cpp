/*
 * Keeps the interpreter pane's state in the user settings and in two fields, the chosen
 * interpreter path and the message line, and announces every change through changed. A box click
 * writes the box's key first, then runs that box's check_ action. For most boxes the action turns
 * the others off through radioAction. For the custom box it tries the chosen interpreter and
 * rejects it with an alert when it does not run or its output is not UTF-8. selectPHPBinary tries
 * a file the user picked and, when it runs, stores its path and a sandbox bookmark; setUp reloads
 * path and message from the stored setting.
 */
#include "markup/window/interpreterpanemodel.h"

#include "markup/conversiondriver.h"
#include "markup/interpretertester.h"
#include "markup/platformpolicy.h"
#include "markup/window/enginesettingscheck.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/workspace.h"
#include "shared/helprequest.h"
#include "shared/sandboxaccess.h"
#include "shared/window/alerthelper.h"

#include <QFileInfo>

namespace {
QString tableText(const char *key)
{
    return StringsTable::text(QLatin1String(EngineSettingsCheck::stringsTable), QLatin1String(key));
}
} // namespace

QString InterpreterPaneModel::cannotCommunicateMessage()
{
    return QStringLiteral("Can't communicate with PHP Binary");
}

InterpreterPaneModel::InterpreterPaneModel(QObject *parent) : QObject(parent) {}

// Maps each box to its settings key; the final empty return is reached only for a value outside
// the four enumerators.
QString InterpreterPaneModel::keyForBox(Box box)
{
    switch (box) {
    case Box::Custom:
        return QLatin1String(ConversionDriver::useCustomPhpKey);
    case Box::Compiled:
        return QLatin1String(EngineSettingsCheck::useCompiledKey);
    case Box::Standard:
        return QLatin1String(EngineSettingsCheck::useInternPhpKey);
    case Box::Builtin:
        return QLatin1String(ConversionDriver::useBuiltinKey);
    }
    return QString();
}

bool InterpreterPaneModel::isBoxOn(Box box) const
{
    return UserDefaults::standard().boolForKey(keyForBox(box));
}

void InterpreterPaneModel::setBox(Box box, bool on)
{
    UserDefaults::standard().setBool(on, keyForBox(box));
}

bool InterpreterPaneModel::isStandardBoxVisible() const
{
    return !PlatformPolicy::isAtLeastVersion12();
}

QString InterpreterPaneModel::chooserStartFolder() const
{
    const std::optional<QString> stored =
        UserDefaults::standard().optionalString(QLatin1String(ConversionDriver::customPhpPathKey));
    // An empty stored path counts as none. For example, a stored /opt/php/bin/php gives
    // /opt/php/bin.
    if (stored && !stored->isEmpty())
        return QFileInfo(*stored).absolutePath();
    return QStringLiteral("/usr/bin");
}

void InterpreterPaneModel::setUp()
{
    const std::optional<QString> stored =
        UserDefaults::standard().optionalString(QLatin1String(ConversionDriver::customPhpPathKey));
    message_.clear();
    // A stored interpreter that no longer runs leaves the message empty and path_ as it was. One
    // that runs but printed no version line shows cannotCommunicateMessage.
    if (stored) {
        const InterpreterTestResult test = InterpreterTester::test(*stored);
        if (test.ran) {
            message_ = test.versionLine.isEmpty() ? cannotCommunicateMessage() : test.versionLine;
            path_ = *stored;
        }
    }
    Q_EMIT changed();
}

void InterpreterPaneModel::clickBox(Box box, bool on)
{
    // The key is written before the action so that the action reads the box's new state.
    setBox(box, on);
    switch (box) {
    case Box::Custom:
        check_CustomPHP();
        break;
    case Box::Compiled:
        check_Compiled();
        break;
    case Box::Standard:
        check_Standard();
        break;
    case Box::Builtin:
        check_Builtin();
        break;
    }
    Q_EMIT changed();
}

void InterpreterPaneModel::radioAction(Box clicked)
{
    const Box all[] = {Box::Custom, Box::Compiled, Box::Standard, Box::Builtin};
    bool anyOn = false;
    for (Box box : all)
        anyOn = anyOn || isBoxOn(box);
    // One choice always stays on.
    if (!anyOn) {
        setBox(clicked, true);
        return;
    }
    for (Box box : all) {
        if (box != clicked)
            setBox(box, false);
    }
}

void InterpreterPaneModel::check_Compiled()
{
    radioAction(Box::Compiled);
    Q_EMIT changed();
}

void InterpreterPaneModel::check_Standard()
{
    radioAction(Box::Standard);
    Q_EMIT changed();
}

void InterpreterPaneModel::check_Builtin()
{
    radioAction(Box::Builtin);
    Q_EMIT changed();
}

void InterpreterPaneModel::check_CustomPHP()
{
    // With none of the standard, custom or compiled boxes on, the custom box is simply switched on
    // and no trial runs; the builtin box is not looked at here.
    if (!isBoxOn(Box::Standard) && !isBoxOn(Box::Custom) && !isBoxOn(Box::Compiled)) {
        setBox(Box::Custom, true);
        Q_EMIT changed();
        return;
    }
    // No interpreter has been chosen yet, so there is nothing to try.
    if (path_.isEmpty()) {
        rejectCustom();
        return;
    }
    const InterpreterTestResult test = InterpreterTester::test(path_);
    // Output that is not UTF-8 rejects the interpreter before the other boxes are
    // cleared, so that one engine always stays chosen.
    if (!test.ran || !test.outputIsUtf8) {
        rejectCustom();
        return;
    }
    // Only a trial that ran with UTF-8 output makes the custom box the single choice.
    setBox(Box::Compiled, false);
    setBox(Box::Standard, false);
    setBox(Box::Builtin, false);
    Q_EMIT changed();
}

void InterpreterPaneModel::rejectCustom()
{
    AlertHelper::criticalWithTitle(tableText("NO_VALID_PHP_SELECTED_TITLE"),
                                   tableText("NO_VALID_PHP_SELECTED_MESSAGE"));
    // Unchecks the custom box after the alert; the other boxes are left as they are.
    setBox(Box::Custom, false);
    Q_EMIT changed();
}

void InterpreterPaneModel::selectPHPBinary(const QString &chosenPath)
{
    // An empty path, such as from a cancelled panel, changes nothing.
    if (chosenPath.isEmpty())
        return;
    const InterpreterTestResult test = InterpreterTester::test(chosenPath);
    // A file that does not run is neither stored nor made path_. The alert offers to reveal it, to
    // open the help page, or to cancel, which does nothing more.
    if (!test.ran) {
        Log::message(QStringLiteral("EXCEPTION NSTASK: %1").arg(test.failure));
        const int answer = AlertHelper::criticalWithTitle(
            tableText("PHP_INT_FAIL_TITLE"), tableText("PHP_INT_FAIL_MESSAGE"),
            tableText("PHP_INT_FAIL_BUTTON_FINDER"), tableText("PHP_INT_FAIL_BUTTON_HELP"),
            tableText("PHP_INT_FAIL_BUTTON_CANCEL"));
        if (answer == AlertFirstButtonReturn)
            Workspace::shared().revealFile(chosenPath);
        else if (answer == AlertSecondButtonReturn)
            showPHPInterpreterHelp();
        return;
    }
    // A file that runs is stored even when it printed no version line; the message is updated
    // before the warning alert shows.
    if (test.versionLine.isEmpty()) {
        message_ = cannotCommunicateMessage();
        Q_EMIT changed();
        AlertHelper::criticalWithTitle(
            QStringLiteral("Can't communicate with file"),
            QStringLiteral("%1 wasn't able to communicate with the selected binary to retrieve "
                           "the version-number of PHP. It might not work at all.")
                .arg(Bundle::name()));
    } else {
        message_ = test.versionLine;
    }
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setString(chosenPath, QLatin1String(ConversionDriver::customPhpPathKey));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(chosenPath);
    const QString bookmarkKey = QLatin1String(EngineSettingsCheck::customPhpBookmarkKey);
    // An empty bookmark removes any earlier one, so an old bookmark never stays paired with the
    // new path.
    if (bookmark.isEmpty())
        defaults.removeObject(bookmarkKey);
    else
        defaults.setObject(bookmark, bookmarkKey);
    path_ = chosenPath;
    Q_EMIT changed();
}

void InterpreterPaneModel::showPHPInterpreterHelp()
{
    HelpRequest::askForPage(QLatin1String(helpPageName));
}
