#include "library/windows/notewindows.h"

#include "library/windows/noteowner.h"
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

NoteWindows::NoteWindows(UserDefaults &defaults, NoteOwner &owner, QObject *parent)
    : QObject(parent), defaults_(defaults), owner_(owner)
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

void NoteWindows::noteAboutToBeRenamed(const QString &notePath)
{
    if (NoteWindow *window = windowOnNote(notePath); window && !window->isAttached())
        window->saveChanges(true);
}

void NoteWindows::noteRenamed(const QString &notePath, const QString &newNotePath)
{
    NoteWindow *window = windowOnNote(newNotePath);
    if (!window) {
        // Looked for by the old name, which resolves no more: compared as written.
        const QString old = QFileInfo(notePath).absoluteFilePath();
        for (NoteWindow *candidate : windows()) {
            if (QFileInfo(candidate->notePath()).absoluteFilePath() == old)
                window = candidate;
        }
    }
    if (!window)
        return;
    // A package's text file keeps its name inside the renamed package.
    const bool inPackage = window->notePath() != QFileInfo(window->path()).absoluteFilePath();
    window->moveTo(inPackage ? newNotePath + QLatin1Char('/') + QFileInfo(window->path()).fileName()
                             : newNotePath);
}

void NoteWindows::closeViews()
{
    for (NoteWindow *window : windows()) {
        if (window->isAttached())
            window->close();
    }
}

NoteWindow *NoteWindows::open(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    // Two windows on one file would each write over the other's edits.
    NoteWindow *window = windowFor(path);
    if (!window) {
        window = new NoteWindow(defaults_);
        const QString shown = owner_.shownTextFile();
        if (!shown.isEmpty() && canonical(shown) == canonical(path) && owner_.document() &&
            owner_.isEditable()) {
            // The main window holds the note's text already: it is not read again.
            window->openAsView(path, owner_);
        } else if (!window->load(path)) {
            delete window;
            return nullptr;
        }
        windows_.removeAll(QPointer<NoteWindow>());
        windows_.append(window);
        relink();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

NoteWindow *NoteWindows::openAfterSaving(const QString &path)
{
    owner_.writeNow();
    return open(path);
}

bool NoteWindows::saveAll()
{
    bool saved = true;
    for (NoteWindow *window : windows())
        saved = window->saveChanges(true) && saved;
    return saved;
}

void NoteWindows::saveWindowFor(const QString &textFile)
{
    if (NoteWindow *window = windowFor(textFile); window && !window->isAttached())
        window->saveChanges(true);
}

void NoteWindows::detachOthers()
{
    const QString shown = owner_.shownTextFile();
    const QString wanted = shown.isEmpty() ? QString() : canonical(shown);
    for (NoteWindow *window : windows()) {
        if (wanted.isEmpty() || canonical(window->path()) != wanted)
            window->detach();
    }
}

void NoteWindows::relink()
{
    const QString shown = owner_.shownTextFile();
    QTextDocument *document = owner_.document();
    const QString wanted = shown.isEmpty() ? QString() : canonical(shown);
    for (NoteWindow *window : windows()) {
        const bool same = !wanted.isEmpty() && document && canonical(window->path()) == wanted;
        if (!same) {
            window->detach();
            continue;
        }
        window->attach(owner_);
    }
}

void NoteWindows::suspendViews()
{
    for (NoteWindow *window : windows())
        window->suspend();
}

void NoteWindows::showQuestion(const QuestionBar::Question &question)
{
    for (NoteWindow *window : windows()) {
        if (window->isAttached())
            window->questionBar()->ask(question);
    }
}

void NoteWindows::settleQuestion()
{
    for (NoteWindow *window : windows()) {
        if (window->isAttached())
            window->questionBar()->dismiss();
    }
}

void NoteWindows::openCurrentNoteInSeparateWindow(QObject *)
{
    owner_.writeNow();
    // A note whose file was never written (nothing typed yet) has nothing to show.
    const QString path = owner_.shownTextFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QApplication::beep();
        return;
    }
    open(path);
}
