#include "shared/appsupportfilepaths.h"

#include "platform/bundle.h"

#include <QStandardPaths>

namespace {
QString underStandardFolder(QStandardPaths::StandardLocation location)
{
    return QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(location),
                                       Bundle::executableName());
}
} // namespace

QString AppSupportFilePaths::appSupportFilePath()
{
    return underStandardFolder(QStandardPaths::GenericDataLocation);
}

// There is no system-wide folder of learned words to share here (each spelling
// library keeps its own), so the words live in a folder of ours inside the support
// folder, where nothing else writes: ~/.local/share/lorewick/Spelling.
QString AppSupportFilePaths::spellCheckingLibraryPath()
{
    return appSupportFilePath() + QStringLiteral("/Spelling");
}
