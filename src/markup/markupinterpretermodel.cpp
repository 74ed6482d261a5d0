/*
 * Backs the choice of which engine transforms markup: four boolean user-default keys, one per Box,
 * are kept as a radio group in which one box stays on. clickBox stores the clicked box first and
 * then runs the matching check_ method, which clears the other boxes or turns the clicked one back
 * on. A custom PHP binary is run through InterpreterTester before it is stored, and its version
 * line becomes message_. Every change of boxes, path or message emits changed() so the view can
 * redraw.
 */
#include "markup/markupinterpretermodel.h"

#include "markup/checkmarkupinterpreter.h"
#include "markup/interpretertester.h"
#include "markup/markuptransformtask.h"
#include "markup/platformpolicy.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/notificationcenter.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/workspace.h"
#include "shared/alerthelper.h"
#include "shared/sandboxaccess.h"

#include <QFileInfo>

namespace {
QString tableText(const char *key)
{
    // Every alert text comes from the strings table named by CheckMarkupInterpreter::stringsTable,
    // looked up by the given key.
    return StringsTable::text(QLatin1String(CheckMarkupInterpreter::stringsTable),
                              QLatin1String(key));
}
} // namespace

QString MarkupInterpreterModel::cannotCommunicateMessage()
{
    return QStringLiteral("Can't communicate with PHP Binary");
}

MarkupInterpreterModel::MarkupInterpreterModel(QObject *parent) : QObject(parent) {}

// Each Box maps to its own defaults key; the empty string after the switch is reached only by a
// value outside the four enumerators.
QString MarkupInterpreterModel::keyForBox(Box box)
{
    switch (box) {
    case Box::Custom:
        return QLatin1String(MarkupTransformTask::useCustomPhpKey);
    case Box::Compiled:
        return QLatin1String(CheckMarkupInterpreter::useCompiledKey);
    case Box::Standard:
        return QLatin1String(CheckMarkupInterpreter::useInternPhpKey);
    case Box::Builtin:
        return QLatin1String(MarkupTransformTask::useBuiltinKey);
    }
    return QString();
}

bool MarkupInterpreterModel::isBoxOn(Box box) const
{
    return UserDefaults::standard().boolForKey(keyForBox(box));
}

void MarkupInterpreterModel::setBox(Box box, bool on)
{
    UserDefaults::standard().setBool(on, keyForBox(box));
}

bool MarkupInterpreterModel::isStandardBoxVisible() const
{
    // The Standard box is shown only while PlatformPolicy does not report at least version 12.
    return !PlatformPolicy::isAtLeastVersion12();
}

QString MarkupInterpreterModel::chooserStartFolder() const
{
    // A stored path starts the chooser in its folder, e.g. "/opt/php/bin/php" gives
    // "/opt/php/bin"; a missing or empty path falls back to /usr/bin.
    const std::optional<QString> stored = UserDefaults::standard().optionalString(
        QLatin1String(MarkupTransformTask::customPhpPathKey));
    if (stored && !stored->isEmpty())
        return QFileInfo(*stored).absolutePath();
    return QStringLiteral("/usr/bin");
}

void MarkupInterpreterModel::awakeFromNib()
{
    const std::optional<QString> stored = UserDefaults::standard().optionalString(
        QLatin1String(MarkupTransformTask::customPhpPathKey));
    // The message is cleared first, so a stored path whose test does not run leaves an empty
    // message and does not set path_.
    message_.clear();
    if (stored) {
        const InterpreterTestResult test = InterpreterTester::test(*stored);
        if (test.ran) {
            message_ = test.versionLine.isEmpty() ? cannotCommunicateMessage() : test.versionLine;
            path_ = *stored;
        }
    }
    Q_EMIT changed();
}

void MarkupInterpreterModel::clickBox(Box box, bool on)
{
    // The box is written before its check runs, so the check sees the new state and may still undo
    // it (rejectCustom turns Custom off again).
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
    // The check methods emit changed() themselves, so one click can emit it more than once.
    Q_EMIT changed();
}

void MarkupInterpreterModel::radioAction(Box clicked)
{
    const Box all[] = {Box::Custom, Box::Compiled, Box::Standard, Box::Builtin};
    bool anyOn = false;
    for (Box box : all)
        anyOn = anyOn || isBoxOn(box);
    // One choice always stays on.
    if (!anyOn) {
        // This case is reached only when the click cleared the one box that was on, e.g. clearing
        // Builtin while it alone is on: clickBox stores false, no box is on, and Builtin is set
        // back to true.
        setBox(clicked, true);
        return;
    }
    // A click that turned its box on leaves it as the only box on.
    for (Box box : all) {
        if (box != clicked)
            setBox(box, false);
    }
}

void MarkupInterpreterModel::check_Compiled()
{
    radioAction(Box::Compiled);
    Q_EMIT changed();
}

void MarkupInterpreterModel::check_Standard()
{
    radioAction(Box::Standard);
    Q_EMIT changed();
}

void MarkupInterpreterModel::check_Builtin()
{
    radioAction(Box::Builtin);
    Q_EMIT changed();
}

void MarkupInterpreterModel::check_CustomPHP()
{
    // Clearing Custom while neither Standard nor Compiled is on puts Custom back on at once,
    // without testing the binary.
    if (!isBoxOn(Box::Standard) && !isBoxOn(Box::Custom) && !isBoxOn(Box::Compiled)) {
        setBox(Box::Custom, true);
        Q_EMIT changed();
        return;
    }
    // No binary has been chosen yet, so there is nothing to test.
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
    // The other boxes are cleared only after the binary has passed its test.
    setBox(Box::Compiled, false);
    setBox(Box::Standard, false);
    setBox(Box::Builtin, false);
    Q_EMIT changed();
}

void MarkupInterpreterModel::rejectCustom()
{
    AlertHelper::criticlaWithTitle(tableText("NO_VALID_PHP_SELECTED_TITLE"),
                                   tableText("NO_VALID_PHP_SELECTED_MESSAGE"));
    setBox(Box::Custom, false);
    Q_EMIT changed();
}

void MarkupInterpreterModel::selectPHPBinary(const QString &chosenPath)
{
    // An empty path from the chooser is ignored.
    if (chosenPath.isEmpty())
        return;
    const InterpreterTestResult test = InterpreterTester::test(chosenPath);
    // A binary that cannot be run is not stored. The failure is logged and a three-button alert
    // opens: the first button reveals the file, the second posts the help notification, and any
    // other answer does nothing.
    if (!test.ran) {
        Log::message(QStringLiteral("EXCEPTION NSTASK: %1").arg(test.failure));
        const int answer = AlertHelper::criticlaWithTitle(
            tableText("PHP_INT_FAIL_TITLE"), tableText("PHP_INT_FAIL_MESSAGE"),
            tableText("PHP_INT_FAIL_BUTTON_FINDER"), tableText("PHP_INT_FAIL_BUTTON_HELP"),
            tableText("PHP_INT_FAIL_BUTTON_CANCEL"));
        if (answer == AlertFirstButtonReturn)
            Workspace::shared().revealFile(chosenPath);
        else if (answer == AlertSecondButtonReturn)
            showPHPInterpreterHelp();
        return;
    }
    // A binary that runs but prints no version line is still accepted, with a warning and the
    // fixed message.
    if (test.versionLine.isEmpty()) {
        message_ = cannotCommunicateMessage();
        Q_EMIT changed();
        AlertHelper::criticlaWithTitle(
            QStringLiteral("Can't communicate with file"),
            QStringLiteral("%1 wasn't able to communicate with the selected binary to retrieve "
                           "the version-number of PHP. It might not work at all.")
                .arg(Bundle::name()));
    } else {
        message_ = test.versionLine;
    }
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setString(chosenPath, QLatin1String(MarkupTransformTask::customPhpPathKey));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(chosenPath);
    const QString bookmarkKey = QLatin1String(CheckMarkupInterpreter::customPhpBookmarkKey);
    // An empty bookmark removes the stored one, so no bookmark for an earlier path stays behind
    // under the key.
    if (bookmark.isEmpty())
        defaults.removeObject(bookmarkKey);
    else
        defaults.setObject(bookmark, bookmarkKey);
    // path_ is set last, so a later check_CustomPHP tests this binary.
    path_ = chosenPath;
    Q_EMIT changed();
}

void MarkupInterpreterModel::showPHPInterpreterHelp()
{
    // Asks for the PHP interpreter help page by posting a notification, with no sender, whose user
    // info holds the page name under helpFileKey.
    NotificationCenter::defaultCenter().post(
        QLatin1String(helpNotificationName), nullptr,
        {{QLatin1String(helpFileKey), QLatin1String(helpPageName)}});
}
