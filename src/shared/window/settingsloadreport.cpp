/*
 * Turns a load problem recorded by UserDefaults into one warning alert and reports whether it
 * showed one. With no dropped keys the whole file is reported as damaged; otherwise the alert
 * lists the keys that were reset.
 */
#include "shared/window/settingsloadreport.h"

#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"

#include <QDir>

namespace {
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}
} // namespace

bool SettingsLoadReport::showIfNeeded(const UserDefaults &defaults)
{
    const std::optional<UserDefaults::LoadProblem> problem = defaults.loadProblem();
    if (!problem)
        return false;
    // When the problem names no kept copy, the store's own file path is shown instead, both with
    // native separators.
    const QString keptAs = problem->keptAs.isEmpty()
                               ? QDir::toNativeSeparators(defaults.storeFilePath())
                               : QDir::toNativeSeparators(problem->keptAs);
    if (problem->droppedKeys.isEmpty()) {
        AlertHelper::warningWithTitle(
            text("SETTINGS_FILE_DAMAGED_TITLE"),
            text("SETTINGS_FILE_DAMAGED_MESSAGE").arg(problem->reason, keptAs));
    } else {
        AlertHelper::warningWithTitle(
            text("SETTINGS_VALUES_DROPPED_TITLE"),
            text("SETTINGS_VALUES_DROPPED_MESSAGE")
                .arg(problem->droppedKeys.join(QStringLiteral(", ")), keptAs));
    }
    return true;
}
