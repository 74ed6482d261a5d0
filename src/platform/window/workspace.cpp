#include "platform/window/workspace.h"

#include "platform/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>

namespace {

// Null means the desktop instance. Being atomic, an install and a read never see half a pointer.
std::atomic<Workspace *> standIn{nullptr};

// QDesktopServices needs a GUI application. Under a bare QCoreApplication, or with none, the
// desktop calls are skipped and logged as failures.
bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// The file manager's answer can take a moment when it has to start first.
constexpr int fileManagerTimeoutMs = 5000;

// Calls ShowItems synchronously with one file URI and an empty startup id. It answers true only on
// a method reply, so an error reply, a missing service or the timeout all lead to the folder
// fallback.
bool showItemsInFileManager(const QString &absolutePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded)}
         << QString();
    // Blocks the calling thread for up to fileManagerTimeoutMs.
    const QDBusMessage reply = bus.call(call, QDBus::Block, fileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

Workspace &Workspace::shared()
{
    // Built on the first call and kept until the program exits.
    static Workspace desktop;
    Workspace *replacement = standIn.load();
    return replacement ? *replacement : desktop;
}

Workspace *Workspace::setShared(Workspace *workspace)
{
    return standIn.exchange(workspace);
}

bool Workspace::openUrl(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid()) {
        Log::message(QStringLiteral("Workspace: not a valid address: \"%1\"").arg(url.toString()));
        return false;
    }
    if (!haveGuiApplication() || !QDesktopServices::openUrl(url)) {
        Log::message(QStringLiteral("Workspace: could not open %1").arg(url.toString()));
        return false;
    }
    return true;
}

bool Workspace::openAddress(const QUrl &url, std::function<void()> nothingOpened)
{
    // Local files go to openUrl, so nothingOpened is never called for them.
    if (url.isLocalFile())
        return openUrl(url);
    return runOpener(url, std::move(nothingOpened));
}

bool Workspace::openFileWithDefaultApplication(const QString &path,
                                               std::function<void()> nothingOpened)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        Log::message(QStringLiteral("Workspace: cannot open \"%1\": no such file").arg(path));
        return false;
    }
    // A relative path is made absolute against the current working directory at this moment.
    return runOpener(QUrl::fromLocalFile(info.absoluteFilePath()), std::move(nothingOpened));
}

bool Workspace::runOpener(const QUrl &url, std::function<void()> nothingOpened)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // In each of these cases openUrl decides: nothingOpened is never called, and an empty or
    // invalid URL is logged there and answered false.
    if (url.isEmpty() || !url.isValid() || !haveGuiApplication() || opener.isEmpty())
        return openUrl(url);
    // The desktop's opener ends with a failure status when no program takes the
    // address (Qt's own call only says whether the opener started). An opener still
    // running after a while has handed the address to a program that stays: how
    // that program ends says nothing about the address.
    constexpr int answerWithinMs = 15000;
    // Started before the process, and copied into the finished handler, so the 15 s count from the
    // start.
    QDeadlineTimer answerTime(answerWithinMs);
    // Without a parent, and never deleted before it ends: the program it started
    // must not go when this program quits.
    auto *process = new QProcess;
    process->setProgram(opener);
    // The opener gets the fully encoded URL as its one argument, with no shell in between.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The query part is left out of the logged form.
    const QString shown = url.toString(QUrl::RemoveQuery);
    QObject::connect(
        process, &QProcess::finished, process,
        [process, nothingOpened, answerTime, shown](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            // Exit status 0 means a program took the address. An expired deadline means the opener
            // outlived 15 s, and then its status says nothing. Example: status 3 after 200 ms is
            // logged and calls nothingOpened; the same status after 20 s is ignored.
            if ((code == 0 && status == QProcess::NormalExit) || answerTime.hasExpired())
                return;
            Log::message(QStringLiteral("Workspace: no program opened %1").arg(shown));
            if (nothingOpened)
                nothingOpened();
        });
    // Only FailedToStart is acted on. Then finished is never emitted, so this handler deletes the
    // process; crashes and other errors still arrive through finished.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, nothingOpened, shown](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         Log::message(QStringLiteral("Workspace: could not open %1").arg(shown));
                         if (nothingOpened)
                             nothingOpened();
                     });
    process->start();
    // True means the opener was started; whether any program took the address is known only later.
    return true;
}

bool Workspace::openFile(const QString &path, const QString &application)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        Log::message(QStringLiteral("Workspace: cannot open \"%1\": no such file").arg(path));
        return false;
    }
    if (application.isEmpty())
        return openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));

    const std::optional<Command> command = commandForOpening(path, application);
    if (!command) {
        Log::message(QStringLiteral("Workspace: no application \"%1\" to open \"%2\"")
                         .arg(application, path));
        return false;
    }
    // Detached: the program is not waited for and outlives this one.
    if (!QProcess::startDetached(command->program, command->arguments)) {
        Log::message(QStringLiteral("Workspace: could not start \"%1\" for \"%2\"")
                         .arg(command->program, path));
        return false;
    }
    return true;
}

bool Workspace::launch(const Command &command)
{
    // An empty program name is refused before anything is started.
    if (command.program.isEmpty() || !QProcess::startDetached(command.program, command.arguments)) {
        Log::message(QStringLiteral("Workspace: could not start \"%1\"").arg(command.program));
        return false;
    }
    return true;
}

bool Workspace::revealFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        Log::message(QStringLiteral("Workspace: cannot show \"%1\": no such file").arg(path));
        return false;
    }
    if (showItemsInFileManager(info.absoluteFilePath()))
        return true;
    // Without the service, the parent folder is opened and the file is not selected.
    return openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

std::optional<Workspace::Command> Workspace::commandForOpening(const QString &path,
                                                               const QString &application)
{
    QString program;
    // Three cases. An absolute path must name an executable regular file. A bare name is looked up
    // on PATH. A relative path with a slash (e.g. "bin/editor") leaves program empty and gives
    // nullopt.
    if (QFileInfo(application).isAbsolute()) {
        const QFileInfo programInfo(application);
        if (programInfo.isFile() && programInfo.isExecutable())
            program = programInfo.absoluteFilePath();
    } else if (!application.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(application);
    }
    if (program.isEmpty())
        return std::nullopt;
    // An absolute path never starts with "-", so the program cannot take a file
    // named like an option for one.
    return Command{program, {QFileInfo(path).absoluteFilePath()}};
}
