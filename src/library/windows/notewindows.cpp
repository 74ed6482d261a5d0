#include "library/windows/notewindows.h"

#include "library/notes/shownnote.h"
#include "library/windows/notewindow.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>

namespace {

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

NoteWindows::NoteWindows(UserDefaults &defaults, ShownNote &shown, QObject *parent)
    : QObject(parent), defaults_(defaults), shown_(shown)
{
    // Quitting closes no window: what they hold is written here.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { saveAll(); });
        application->installEventFilter(this);
    }
}

bool NoteWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    // The application would close its windows in no fixed order; these go first, so
    // that a window the user keeps stops the quit before the main window has gone.
    for (NoteWindow *window : windows()) {
        if (window->isVisible() && !window->close())
            return true;
    }
    return false;
}

NoteWindows::~NoteWindows()
{
    for (const QPointer<NoteWindow> &window : windows_) {
        if (window) {
            window->saveChanges(true);
            delete window.data();
        }
    }
}

QList<NoteWindow *> NoteWindows::windows() const
{
    QList<NoteWindow *> open;
    for (const QPointer<NoteWindow> &window : windows_) {
        if (window)
            open.append(window.data());
    }
    return open;
}

NoteWindow *NoteWindows::windowFor(const QString &path) const
{
    const QString wanted = canonical(path);
    for (NoteWindow *window : windows()) {
        if (canonical(window->path()) == wanted)
            return window;
    }
    return nullptr;
}

NoteWindow *NoteWindows::windowOnNote(const QString &notePath) const
{
    const QString wanted = canonical(notePath);
    for (NoteWindow *window : windows()) {
        if (canonical(window->notePath()) == wanted)
            return window;
    }
    return nullptr;
}

NoteWindow *NoteWindows::open(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    NoteWindow *window = windowFor(path);
    if (!window) {
        // A view of the note's one owner: the text the main window shows of it is
        // not read again.
        window = new NoteWindow(defaults_);
        if (!window->load(path)) {
            delete window;
            return nullptr;
        }
        windows_.removeAll(QPointer<NoteWindow>());
        windows_.append(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

NoteWindow *NoteWindows::openAfterSaving(const QString &path)
{
    shown_.flush();
    return open(path);
}

bool NoteWindows::saveAll()
{
    bool saved = true;
    for (NoteWindow *window : windows())
        saved = window->saveChanges(true) && saved;
    return saved;
}

void NoteWindows::openCurrentNoteInSeparateWindow(QObject *)
{
    shown_.flush();
    // A note whose file was never written (nothing typed yet) has nothing to show.
    const QString path = shown_.hasNote() ? shown_.textFilePath() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QApplication::beep();
        return;
    }
    open(path);
}
