#pragma once

#include "library/diskchangecheck.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class SpellingHighlighter;
class UserDefaults;

// One note in a window of its own, beside the main window. The text is read as the
// main window reads notes (its encoding detected; a file that is no text, or a
// link that leads nowhere, opens read-only) and written back, atomically and in the
// same encoding, keeping the file's attributes, colour label and cursor position,
// whenever the window stops being the active window or closes, and only when the
// text was edited and differs from the file.
//
// When the window comes forward again and another program changed the file in the
// meantime, it shows the file's text without asking if nothing was edited here, and
// otherwise asks whether to keep the window's text or load the file's (loading is
// one undoable step, so a wrong answer loses nothing). An edit made while the file
// changed elsewhere is never written over that change before the user answered;
// while a question is open, nothing is saved.
class NoteWindow : public QWidget
{
    Q_OBJECT

public:
    explicit NoteWindow(UserDefaults &defaults, QWidget *parent = nullptr);
    ~NoteWindow() override;

    // Loads the note file (for a Textbundle note, the text file in the package).
    // False when the file cannot be read at all.
    bool load(const QString &path);

    QString path() const { return path_; }
    QPlainTextEdit *textView() const { return textView_; }
    QString loadedText() const { return loadedText_; }
    QByteArray encoding() const { return encoding_; }
    bool isEdited() const;
    bool isReadOnly() const { return readOnly_; }
    // A question (a change on disk, an encoding) waits for the window to come back.
    bool questionWaiting() const { return questionWaiting_; }

    // "MINI-EDITOR: " and the file's name, or the package's name for the text file
    // of a Textbundle package.
    static QString titleForPath(const QString &path);

public Q_SLOTS:
    // Writes the edit when one is due. Without `mayAsk` nothing that needs the user
    // happens: the question waits. False when an edit remains unsaved.
    bool saveChanges(bool mayAsk = true);
    // Takes over, or asks about, a change another program made to the file.
    void checkForOutsideChange();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool write(const QString &text, bool mayAsk);
    void askAboutConflict(const QString &fileText, const QByteArray &fileBytes);
    void replaceTextUndoably(const QString &text);
    void recheckSpelling();

    UserDefaults &defaults_;
    QPlainTextEdit *textView_ = nullptr;
    SpellingHighlighter *highlighter_ = nullptr;
    QString path_;
    QString loadedText_;
    QByteArray encoding_ = QByteArrayLiteral("UTF-8");
    DiskChangeCheck disk_;
    bool readOnly_ = false;
    bool askingUser_ = false;
    bool questionWaiting_ = false;
    // "Don't Save Now" to the note's encoding: asked once while the window stays
    // open; closing asks again, with Discard as a way out.
    bool encodingDeclined_ = false;
    bool closing_ = false;
};
