#pragma once

#include "editor/fullscreenmode.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class NoteEditor;
class ShownNote;
class QuestionBar;
class QBoxLayout;
class QToolButton;
class UserDefaults;

// The main window's side of the full-screen writing mode. It opens the mode with
// the note's text and selection (the main editor stays read-only meanwhile), hands
// the main window the text while the user writes, and takes the text back when the
// mode closes; a text that came back changed is saved like any edit.
//
// The mode belongs to the note it was opened for. Whatever takes that note from
// the editor first receives what was written in full screen (the session asks
// takePendingText() before it writes or lets go of a note); when the editor then
// shows another note, the mode closes without handing anything back. A text the
// main window reloads for the same note (the user chose the version on disk) goes
// into the mode. Bringing the main window forward, or closing it, leaves the mode.
//
// Answers toggleFullScreenWritingMode along the responder chain of the main window
// and of the full-screen window, and puts a button for it into the toolbar.
class FullScreenHandOver : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QWidget *window = nullptr;
        NoteEditor *editor = nullptr;
        ShownNote *session = nullptr;
        // The toolbar button goes into this layout, before `toolbarAnchor`.
        QBoxLayout *toolbar = nullptr;
        QWidget *toolbarAnchor = nullptr;
    };

    FullScreenHandOver(UserDefaults &defaults, const Parts &parts, QObject *parent = nullptr);
    ~FullScreenHandOver() override;

    // How many connections a signal has (SIGNAL(syncDue()), ...).
    using QObject::receivers;

    // The mode of the last opening; null before the first.
    FullScreenMode *mode() const { return mode_; }
    // The bar in which the session's questions show while the mode is open.
    QuestionBar *questionBar() const;

    // What the main window pulls when the full-screen editor announces a change:
    // the text and caret while the mode is open for the note shown; nothing else.
    std::optional<FullScreenMode::TextData> textData() const;
    // Puts what was written in full screen and is not in the main editor yet into
    // it; true when there was such a change.
    bool takePendingText();
    // The note's question shows over the full-screen text as well (the main window is
    // hidden behind it), or was settled.
    void showQuestion();
    void settleQuestion();

Q_SIGNALS:
    // The text came back from full screen changed: the note is to be saved after its
    // pause.
    void textChangedShouldBeSaved();
    // The full-screen editor's text is to be pulled now (FullScreenEditor::syncDue).
    void syncDue();

public Q_SLOTS:
    // Opens the mode, or closes it when it is open.
    void toggleFullScreenWritingMode(QObject *sender = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open();
    bool holdsShownNote() const;
    void textHandedBack(bool changed);
    void mainTextChanged();
    void lendShortcuts(QWidget *window);
    void placeQuestionBar();

    UserDefaults &defaults_;
    Parts parts_;
    QPointer<FullScreenMode> mode_;
    QPointer<QuestionBar> bar_;
    QToolButton *button_ = nullptr;
    // The note the mode was opened for.
    bool hadNote_ = false;
    QString folder_;
    QString fileName_;
    bool editorWasReadOnly_ = false;
    QString lastMainText_;
};
