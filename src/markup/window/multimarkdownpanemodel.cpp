/*
 * Drives the MultiMarkdown pane from one stored setting, the program's path. An empty path shows
 * the fallback message and the check button title, while a stored one shows the path and the reset
 * title. button_MMD_Check switches between the two: it clears a stored path, or it looks for the
 * program first on the program search path and then depth first through each search folder. A
 * found program is stored only when it is executable. Every outcome ends in changed, either
 * directly or through set_MMD_Interface_Labels.
 */
#include "markup/window/multimarkdownpanemodel.h"

#include "markup/conversiondriver.h"
#include "platform/filemanager.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {
QString tableText(const char *key)
{
    return StringsTable::text(QLatin1String(MultiMarkdownPaneModel::stringsTable),
                              QLatin1String(key));
}

QString storedPath()
{
    return UserDefaults::standard().stringForKey(
        QLatin1String(ConversionDriver::mmdExecutablePathKey));
}

QString search(const QString &folder, const QString &file, QSet<QString> &entered)
{
    // Folders are compared by canonical path, so a link back to a folder already entered is
    // skipped; a folder that cannot be resolved gives the empty text.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || entered.contains(canonical))
        return QString();
    entered.insert(canonical);

    bool listed = false;
    const QStringList names = FileManager::contentsOfDirectory(folder, &listed);
    if (!listed)
        return QString();
    // Files directly in this folder are checked in a first loop so that they win over any match
    // deeper down.
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (name == file && !QFileInfo(path).isDir())
            return path;
    }
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // Dotted names are skipped before the folder test, so a bundle such as Tool.app is never
        // entered.
        if (name.contains(QLatin1Char('.')) || !QFileInfo(path).isDir())
            continue;
        const QString found = search(path, file, entered);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}
} // namespace

MultiMarkdownPaneModel::MultiMarkdownPaneModel(QObject *parent)
    : QObject(parent), searchFolders_(defaultSearchFolders())
{
}

QStringList MultiMarkdownPaneModel::defaultSearchFolders()
{
    return {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt")};
}

QString MultiMarkdownPaneModel::searchInPath(const QString &folder, const QString &file)
{
    QSet<QString> entered;
    QString trimmed = folder;
    // Trailing slashes are trimmed so the built paths have no doubled slash. For example, /opt/
    // becomes /opt, while / stays as it is.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return search(trimmed, file, entered);
}

void MultiMarkdownPaneModel::set_MMD_Interface_Labels()
{
    const QString path = storedPath();
    if (path.isEmpty()) {
        message_ = tableText("MMD_USE_PERL_VERSION_MESSAGE");
        buttonTitle_ = tableText("MMD_LABEL_CHECK");
    } else {
        message_ = path;
        buttonTitle_ = tableText("MMD_LABEL_RESET");
    }
    Q_EMIT changed();
}

QString MultiMarkdownPaneModel::findProgram() const
{
    const QString name = QLatin1String(programName);
    // The program search path is asked first unless a test turned it off; the folders follow in
    // their given order, and the first hit wins.
    if (searchProgramPath_) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
    }
    for (const QString &folder : searchFolders_) {
        const QString found = searchInPath(folder, name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void MultiMarkdownPaneModel::button_MMD_Check()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = QLatin1String(ConversionDriver::mmdExecutablePathKey);
    // A stored path makes the button a reset, which writes the empty text rather than removing the
    // key.
    if (!storedPath().isEmpty()) {
        defaults.setString(QString(QLatin1String("")), key);
        set_MMD_Interface_Labels();
        return;
    }
    const QString found = findProgram();
    if (found.isEmpty()) {
        message_ = tableText("MMD_USE_NOT_FOUND_MESSAGE");
        Q_EMIT changed();
        return;
    }
    // A found file that is not executable is not stored; the message says so and the button title
    // keeps its state.
    if (QFileInfo(found).isExecutable()) {
        defaults.setString(found, key);
        set_MMD_Interface_Labels();
        return;
    }
    message_ = tableText("MMD_CANNOT_EXECUTE");
    Q_EMIT changed();
}
