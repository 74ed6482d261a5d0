/*
 * Keeps the notes that are open in windows of their own, at most one window per file, with files
 * compared by canonical path. open brings an existing window forward, or makes and loads a new one
 * and deletes it when the load fails. Windows delete themselves when closed, so the list holds
 * guarded pointers that turn null and are skipped or pruned. Quitting and destruction save every
 * open window, asking the user where needed.
 */
#include "library/notewindows.h"

#include "library/notewindow.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QFileInfo>

namespace {

QString canonical(const QString &path)
{
    // canonicalFilePath resolves links and is empty for a path that does not exist; the absolute
    // path is used then, so two spellings of one existing file still match.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

NoteWindows::NoteWindows(UserDefaults &defaults, Hooks hooks, QObject *parent)
    : QObject(parent), defaults_(defaults), hooks_(std::move(hooks))
{
    // Quitting closes no window: what they hold is written here.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { saveAll(); });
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

NoteWindow *NoteWindows::open(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    // Two windows on one file would each write over the other's edits.
    NoteWindow *window = windowFor(path);
    if (!window) {
        window = new NoteWindow(defaults_);
        if (!window->load(path)) {
            delete window;
            return nullptr;
        }
        // Windows closed in the meantime left null pointers, and they are pruned only here, when a
        // window is added.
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
    if (hooks_.saveShownNote)
        hooks_.saveShownNote();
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
    if (hooks_.saveShownNote)
        hooks_.saveShownNote();
    // A note whose file was never written (nothing typed yet) has nothing to show.
    const QString path = hooks_.shownNotePath ? hooks_.shownNotePath() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QApplication::beep();
        return;
    }
    open(path);
}
