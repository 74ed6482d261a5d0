/*
 * Finds the installed desktop applications that can open a note file and builds the command that
 * opens a note with one of them. The folders from applicationFolders feed allApplications, which
 * parses each entry with parseDesktopFile and unescapeValue. applicationsForTypes or
 * applicationNamed then pick entries, and commandForFile turns a chosen entry's Exec line into a
 * program and argument list via splitExec. Nothing is cached between calls: the environment, the
 * folders and PATH are read afresh each time.
 */
#include "library/notes/editinapplications.h"

#include "platform/regularfile.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

QStringList EditInApplications::noteMimeTypes()
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/markdown"),
            QStringLiteral("text/x-markdown")};
}

// The user's folder comes first and then each XDG_DATA_DIRS entry in order, because
// allApplications keeps the first entry found for an id. Unset or empty variables fall back to
// ~/.local/share and /usr/local/share:/usr/share.
QStringList EditInApplications::applicationFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append(home + QStringLiteral("/applications"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // SkipEmptyParts means a stray "::" or a trailing ':' never adds a bare "/applications" at the
    // filesystem root.
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

namespace {

// The value escapes of the entry format (\s \n \t \r \\); ';' separates list items.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end is copied as it is, and an unknown escape keeps both
        // characters, so "\;" stays "\;".
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            switch (next.unicode()) {
            case 's':
                out += QLatin1Char(' ');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            default:
                out += QLatin1Char('\\');
                out += next;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<EditInApplications::Application>
EditInApplications::parseDesktopFile(const QString &path, const QString &id)
{
    // A desktop entry is a few lines; anything else named so is not waited for.
    constexpr qint64 largestDesktopFile = 1024 * 1024;
    // The entry is skipped when reading fails, including for a file past the size limit.
    const RegularFile::Contents contents = RegularFile::readWhole(path, largestDesktopFile);
    if (!contents.ok)
        return std::nullopt;
    Application application;
    application.id = id;
    application.desktopFile = path;
    bool inMainGroup = false;
    bool isApplication = false;
    bool hidden = false;
    // Only keys under the "[Desktop Entry]" header count, so keys in other groups, such as action
    // groups, are ignored. A key repeated in the group overwrites its earlier value.
    for (const QByteArray &bytes : contents.bytes.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // An index of -1 (no '=') or 0 (an empty key) skips the line.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys are compared whole, so localised keys such as "Name[fr]" never match and only the
        // plain value is used.
        if (key == QLatin1String("Type"))
            isApplication = value == QLatin1String("Application");
        else if (key == QLatin1String("Name"))
            application.name = unescapeValue(value);
        else if (key == QLatin1String("Exec"))
            application.exec = unescapeValue(value);
        else if (key == QLatin1String("Icon"))
            application.icon = unescapeValue(value);
        else if (key == QLatin1String("MimeType"))
            application.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("Terminal"))
            application.terminal = value == QLatin1String("true");
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden")) &&
                 value == QLatin1String("true"))
            hidden = true;
    }
    // The entry is rejected unless it is Type=Application, is not marked NoDisplay or Hidden, and
    // has both a name and a command.
    if (!isApplication || hidden || application.name.isEmpty() || application.exec.isEmpty())
        return std::nullopt;
    return application;
}

QList<EditInApplications::Application>
EditInApplications::allApplications(const QStringList &folders)
{
    QList<Application> result;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        // The search is recursive, and the paths are sorted so the result order and the first-wins
        // choice do not depend on directory listing order.
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        for (const QString &path : paths) {
            // The id is the path relative to the folder with '/' turned into '-', so
            // "<folder>/kde/foo.desktop" becomes "kde-foo.desktop".
            QString id = QDir(folder).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // The id is recorded before parsing, so an entry that fails to parse or is hidden
            // still hides every later entry with the same id.
            if (seen.contains(id))
                continue;
            // A user's entry of the same id hides the system's, also a hidden one.
            seen.insert(id);
            if (std::optional<Application> application = parseDesktopFile(path, id))
                result.append(*application);
        }
    }
    return result;
}

QString EditInApplications::terminalEmulator()
{
    // The program is looked up on PATH each time this is called; the result is empty when it is
    // not found.
    return QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
}

QList<EditInApplications::Application>
EditInApplications::applicationsForTypes(const QList<Application> &all,
                                         const QStringList &mimeTypes)
{
    return applicationsForTypes(all, mimeTypes, terminalEmulator());
}

QList<EditInApplications::Application>
EditInApplications::applicationsForTypes(const QList<Application> &all,
                                         const QStringList &mimeTypes, const QString &terminal)
{
    QList<Application> matching;
    for (const Application &application : all) {
        // Started without a terminal it would run unseen, with nothing to type into.
        if (application.terminal && terminal.isEmpty())
            continue;
        // An application qualifies if its MimeType list holds any one of the requested types,
        // compared exactly.
        const bool opens = std::any_of(mimeTypes.begin(), mimeTypes.end(), [&](const QString &t) {
            return application.mimeTypes.contains(t);
        });
        if (!opens)
            continue;
        // A second entry of the same display name replaces the first.
        auto same = std::find_if(matching.begin(), matching.end(),
                                 [&](const Application &a) { return a.name == application.name; });
        if (same != matching.end())
            *same = application;
        else
            matching.append(application);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that match exactly were merged above. stable_sort keeps names that differ only in case
    // in the order they came in.
    std::stable_sort(matching.begin(), matching.end(),
                     [&](const Application &a, const Application &b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return matching;
}

std::optional<EditInApplications::Application>
EditInApplications::applicationNamed(const QList<Application> &all, const QString &name)
{
    // A blank name never matches, not even an entry with an empty id.
    if (name.trimmed().isEmpty())
        return std::nullopt;
    for (const Application &application : all) {
        // The first entry in `all` that matches wins. The name is compared ignoring case, while
        // the id must match exactly, with or without ".desktop"; for example
        // "org.gnome.TextEditor" matches that id.
        if (application.name.compare(name, Qt::CaseInsensitive) == 0 || application.id == name ||
            application.id == name + QStringLiteral(".desktop"))
            return application;
    }
    // A name containing '/' is looked for only among the entries, never on PATH.
    if (name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return std::nullopt;
    Application application;
    application.name = name;
    application.id = name;
    // Quoted, so that a path with blanks stays one word.
    application.exec = QLatin1Char('"') + program + QStringLiteral("\" %f");
    return application;
}

// Inside double quotes a backslash escapes only '"', '`', '$' and '\'; outside quotes it is an
// ordinary character. For example, a "b c" d splits into a, b c and d. An empty pair of quotes
// still makes a word because inWord is set, and an unclosed quote gives no result.
std::optional<QStringList> EditInApplications::splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // Runs of spaces and tabs end at most one word, so "a   b" gives two words.
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

std::optional<Workspace::Command> EditInApplications::commandForFile(const Application &application,
                                                                     const QString &path)
{
    return commandForFile(application, path, terminalEmulator());
}

std::optional<Workspace::Command> EditInApplications::commandForFile(const Application &application,
                                                                     const QString &path,
                                                                     const QString &terminal)
{
    // A terminal program cannot run without a terminal, so no command is built for it.
    if (application.terminal && terminal.isEmpty())
        return std::nullopt;
    const std::optional<QStringList> words = splitExec(application.exec);
    // An Exec line that does not split, or is all blanks, gives no command.
    if (!words || words->isEmpty())
        return std::nullopt;
    // Every file code expands to the absolute path, so a relative `path` does not depend on the
    // started program's working directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList arguments;
    bool fileGiven = false;
    for (const QString &word : *words) {
        // A field code standing alone may expand to nothing or to several words.
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            arguments.append(absolute);
            fileGiven = true;
            continue;
        }
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            arguments.append(QUrl::fromLocalFile(absolute).toString());
            fileGiven = true;
            continue;
        }
        if (word == QLatin1String("%i")) {
            if (!application.icon.isEmpty())
                arguments << QStringLiteral("--icon") << application.icon;
            continue;
        }
        QString expanded;
        bool dropped = false;
        // Codes inside a longer word expand in place, so "--file=%f" becomes
        // "--file=/notes/a.txt". A '%' at the end of a word is kept literally.
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word.at(i) != QLatin1Char('%') || i + 1 >= word.size()) {
                expanded += word.at(i);
                continue;
            }
            const QChar code = word.at(++i);
            switch (code.unicode()) {
            case '%':
                expanded += QLatin1Char('%');
                break;
            case 'f':
            case 'F':
                expanded += absolute;
                fileGiven = true;
                break;
            case 'u':
            case 'U':
                expanded += QUrl::fromLocalFile(absolute).toString();
                fileGiven = true;
                break;
            case 'c':
                expanded += application.name;
                break;
            case 'k':
                expanded += application.desktopFile;
                break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
            case 'i':
                dropped = true;
                break;
            default:
                // An unknown code makes the entry invalid by the format's rules.
                return std::nullopt;
            }
        }
        // A word is removed only when dropped codes left it empty, so "%d" disappears. A word that
        // was empty from the start, such as "" in quotes, stays as an empty argument.
        if (!expanded.isEmpty() || !dropped)
            arguments.append(expanded);
    }
    // The path is added when no file code was seen. This also keeps `arguments` non-empty for the
    // takeFirst below.
    if (!fileGiven)
        arguments.append(absolute);
    Workspace::Command command;
    command.program = arguments.takeFirst();
    command.arguments = arguments;
    // An empty first word, such as a quoted "", leaves no program to run.
    if (command.program.isEmpty())
        return std::nullopt;
    // The terminal wraps the command, so ["vim", "/n.txt"] becomes the terminal program with the
    // arguments ["-e", "vim", "/n.txt"].
    if (application.terminal) {
        command.arguments.prepend(command.program);
        command.arguments.prepend(QStringLiteral("-e"));
        command.program = terminal;
    }
    return command;
}
