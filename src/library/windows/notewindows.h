#pragma once

#include "shared/window/questionbar.h"

#include <QList>
#include <QObject>
#include <QPointer>

class NoteOwner;
class NoteWindow;
class QTextDocument;
class UserDefaults;

// The notes open in windows of their own. A note has at most one such window:
// opening it again brings its window forward. A window on the note the main window
// shows is a view of the main window's text (the main window's session owns the
// file); any other shows a note whose file its own session owns. When the program
// quits, every window saves what it still holds.
//
// Answers openCurrentNoteInSeparateWindow along the main window's responder chain.
class NoteWindows : public QObject
{
    Q_OBJECT

public:
    // `owner` owns the note the main window shows; a window on that note is a view
    // of it.
    NoteWindows(UserDefaults &defaults, NoteOwner &owner, QObject *parent = nullptr);
    ~NoteWindows() override;

    // Shows the note file in its window (made, or brought forward). Null when the
    // file could not be read.
    NoteWindow *open(const QString &path);
    // The main window's pending edit is written first.
    NoteWindow *openAfterSaving(const QString &path);
    QList<NoteWindow *> windows() const;
    NoteWindow *windowFor(const QString &path) const;
    NoteWindow *windowOnNote(const QString &notePath) const;

    // Saves every window's edit, asking where needed. False when one stays unsaved.
    bool saveAll();

    // The main window is about to read the note in `textFile`: its window writes
    // what it holds first.
    void saveWindowFor(const QString &textFile);
    // The note `notePath` (a file or a package) is about to be renamed: its window
    // writes what it holds first. Once renamed, the window shows it under its new
    // name.
    void noteAboutToBeRenamed(const QString &notePath);
    void noteRenamed(const QString &notePath, const QString &newNotePath);
    // The user let the note go that the main window showed (it was deleted
    // elsewhere): its views close, writing nothing.
    void closeViews();
    // The main window's text is about to show the note its session holds now: a
    // window on another note owns its file again.
    void detachOthers();
    // The window on the note the main window shows becomes a view of its text (of
    // the document that holds it now).
    void relink();
    // The main window is about to put a new text in place of the one shown: a window
    // that is a view of it takes no key until relink().
    void suspendViews();
    // The main window's question about its note shows in that note's window too.
    void showQuestion(const QuestionBar::Question &question);
    void settleQuestion();

public Q_SLOTS:
    void openCurrentNoteInSeparateWindow(QObject *sender = nullptr);

protected:
    // A quit asks these windows first, before any other window closes: one that is kept
    // (its edit could not be written) keeps the program, and every window, open.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserDefaults &defaults_;
    NoteOwner &owner_;
    QList<QPointer<NoteWindow>> windows_;
};
