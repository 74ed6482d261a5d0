#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class ShownNote;
class NoteWindow;
class QTextDocument;
class UserDefaults;

// The notes open in windows of their own. A note has at most one such window:
// opening it again brings its window forward. Each window is a view of its note,
// attached to the note's one owner (as the main window's editor is while it shows
// the note). When the program quits, every window writes what it still holds.
//
// Answers openCurrentNoteInSeparateWindow along the main window's responder chain.
class NoteWindows : public QObject
{
    Q_OBJECT

public:
    // `shown` is the note the main window shows (for the Window menu's command).
    NoteWindows(UserDefaults &defaults, ShownNote &shown, QObject *parent = nullptr);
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

public Q_SLOTS:
    void openCurrentNoteInSeparateWindow(QObject *sender = nullptr);

protected:
    // A quit asks these windows first, before any other window closes: one that is kept
    // (its edit could not be written) keeps the program, and every window, open.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserDefaults &defaults_;
    ShownNote &shown_;
    QList<QPointer<NoteWindow>> windows_;
};
