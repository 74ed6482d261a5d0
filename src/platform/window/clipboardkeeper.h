#pragma once

#include "platform/window/pasteboard.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Holds the clipboard and the X selection for the user while the program shows web
// pages. A page's script runs in realms no page script of ours reaches, and the web
// engine writes both boards for it (a copy command during the user's click, the
// page's selection at the release of the mouse) with nothing the program could ask
// first. So the boards are watched instead: while one of the views handed to
// keepAgainst() exists, a write made in this process that the program did not make
// itself is taken back at once, and each board holds again what it held before.
//
// The program's own writes are those through Pasteboard, and those a widget outside
// the views makes while it handles the user's key, click or shortcut (a field's
// Copy, the X selection of a field's selected text). A write of another program
// stands, and is what the board gives back after a write taken back.
class ClipboardKeeper : public QObject
{
    Q_OBJECT

public:
    static ClipboardKeeper &instance();

    // Keeps the boards against writes of `view` (a web view) and of everything else
    // that is not the program's own, for as long as `view` exists.
    void keepAgainst(QWidget *view);
    // Whether any view handed over still exists.
    bool isKeeping() const;

    // ---- For tests only: nothing in the program calls these ----
    // How many writes were taken back so far.
    int writesTakenBack() const { return takenBack_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClipboardKeeper();
    struct Held
    {
        Pasteboard::Contents contents;
        // False: changed while nothing was kept against, and not read since.
        bool known = false;
    };

    void boardChanged(Pasteboard::Board board);
    void readNow(Pasteboard::Board board, bool everyType);
    bool isInsideAView(const QWidget *widget) const;
    bool isTheUsersInputToTheProgram(QObject *receiver, const QEvent *event) const;
    // An event that begins work of its own (a timer, a queued call, the engine's
    // tasks, the user's input to a page), as opposed to one sent while another is
    // handled (an editor asking the input method where its caret is, in the middle
    // of the user's key).
    static bool beginsWorkOfItsOwn(const QEvent *event);
    static bool othersShareTheBoards();

    QList<QPointer<QWidget>> views_;
    Held held_[2];
    // The event being handled is the user's input to a part of the program that
    // shows no page.
    bool inUsersInput_ = false;
    bool takingBack_ = false;
    int takenBack_ = 0;
};
