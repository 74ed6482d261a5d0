#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class NoteWindow;
class UserDefaults;

// The notes open in windows of their own. A note has at most one such window:
// opening it again brings its window forward. Each window saves itself when it
// stops being active or closes; when the program quits, every window saves what it
// still holds.
//
// Answers openCurrentNoteInSeparateWindow along the main window's responder chain.
class NoteWindows : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The file holding the text of the note shown in the main window; empty
        // when none is shown.
        std::function<QString()> shownNotePath;
        // Writes the main window's pending edit, so that the window reads it.
        std::function<void()> saveShownNote;
    };

    NoteWindows(UserDefaults &defaults, Hooks hooks, QObject *parent = nullptr);
    ~NoteWindows() override;

    // Shows the note file in its window (made, or brought forward). Null when the
    // file could not be read.
    NoteWindow *open(const QString &path);
    // The main window's pending edit is written first.
    NoteWindow *openAfterSaving(const QString &path);
    QList<NoteWindow *> windows() const;
    NoteWindow *windowFor(const QString &path) const;

    // Saves every window's edit, asking where needed. False when one stays unsaved.
    bool saveAll();

public Q_SLOTS:
    void openCurrentNoteInSeparateWindow(QObject *sender = nullptr);

private:
    UserDefaults &defaults_;
    Hooks hooks_;
    QList<QPointer<NoteWindow>> windows_;
};
