#pragma once

#include "platform/backgroundwork.h"

#include <QObject>
#include <QString>
#include <QStringList>

class ContentSearch;
class NoteEditor;
class NoteListController;
class NoteListModel;
class ShownNote;
class ShownNotebook;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class QWidget;
class UserDefaults;

// The main window's name field. It shows the title of the loaded note; typing in
// it searches the notebook by title and by content and lists the hits; and a
// typed title that names no note becomes the title of a new note, which the first
// save of the editor's text creates. It also answers the commands that move the
// keyboard focus between the name field, the note list and the editor, as a
// responder of the window.
//
// Typing leaves the loaded note at once (its pending edit is saved under its own
// title) and searches 0.1 s after the last key. Both searches read the notebook
// folder away from the window's thread (a folder of thousands of notes would hold
// up every key): the titles first, then the content, whose grep adds its hits when
// it is done. Whatever comes for a text the field no longer holds, or for another
// notebook, is dropped. An exact title match (ignoring case) is selected and
// loaded; otherwise the editor is empty and editable.
//
// Return, and the keyboard going to the editor, act on the titles of the text as
// it is then: when they are still on their way, the user's input waits for them
// (the window goes on drawing), so that the next key goes to the note they decide
// on and a title that names a note never begins another of the same name.
class NameFieldController : public QObject
{
    Q_OBJECT

public:
    static constexpr int searchDelayMs = 100;
    static constexpr int searchActionDelayMs = 500;
    static constexpr int attachmentNoticeDelayMs = 300;

    struct Widgets
    {
        QWidget *window = nullptr;
        QLineEdit *nameField = nullptr;
        NoteEditor *editor = nullptr;
        QListView *noteList = nullptr;
    };

    // Searches `notebook`'s folder and lists the hits in `noteList`; a listing of
    // the whole notebook on its way there means the list is no search any more.
    NameFieldController(UserDefaults &defaults, ShownNote &session, const ShownNotebook &notebook,
                        NoteListController &noteList, const Widgets &widgets,
                        QObject *parent = nullptr);
    ~NameFieldController() override;

    // The text without the characters a title never holds (the one rule for titles,
    // NoteFileOperations::forbiddenTitleCharacters): they are taken out as typed.
    static QString removingForbiddenCharacters(const QString &text);

    // How long the note beside the field says that characters were taken out.
    static constexpr int forbiddenNoticeMs = 6000;

    // A search waits for the typing to pause.
    bool searchPending() const;
    // The list shows the hits of the last search (not the whole notebook again, nor
    // is about to).
    bool showsSearchHits() const;

    // ---- For tests only: nothing in the program calls these ----
    ContentSearch &contentSearch() const { return *contentSearch_; }
    // The text of the last search; it stays after the list went back to the whole
    // notebook (a new note listed, a relisting), so ask showsSearchHits() what the
    // list shows.
    QString searchedText() const { return searchedText_; }
    // The title hits of the last search started are on their way.
    bool titlesPending() const { return titlesPending_; }
    // The line below the field that tells, without taking the keyboard, that
    // characters a title cannot hold were taken out.
    QLabel *noticeLabel() const { return notice_; }

public Q_SLOTS:
    // The user changed the field's text (typing, pasting, the clear button).
    void nameFieldTextEdited(const QString &text);
    // Searches for the field's text now; the hits are listed when they come.
    void performGrepSearchHelper();
    // The search action. From the name field (Return) it searches at once when
    // the hits shown are not for its text yet, and then goes to the editor when
    // that takes text; from elsewhere it searches half a second later.
    void searchForFileWithGrepAction(QObject *sender = nullptr);
    // Leaves the search hits: lists the whole notebook again, selecting the note
    // whose title is in the field.
    void unlockSearchResults(QObject *sender = nullptr);
    // Announces the field's text as the current note's title.
    void setupAttachmentNotification();
    // Another notebook: a search still running for the last one is stopped. (Hits
    // arriving for a list that was replaced otherwise are dropped when they come.)
    void notebookSelected();

    // Keyboard focus: the name field (its text selected), the editor, the note
    // list (selecting the first note when none is selected).
    void activateSearchbar(QObject *sender = nullptr);
    void activateTexteditor(QObject *sender = nullptr);
    void activateNotesTable(QObject *sender = nullptr);

Q_SIGNALS:
    // The current note's title, as the field shows it (setupAttachmentNotification).
    void currentNoteTitleChanged(const QString &title);
    // The editor is to show no note, editable (what is typed there becomes the new
    // note the field names) or not; the window does it at once. A note that could
    // not be left stays shown.
    void emptyEditorNeeded(bool editable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Removes forbidden characters from the field; true (and the notice shown) when
    // there were any.
    bool cleanField(const QString &text);
    // Saves and leaves the loaded note; false when its edit could not be saved.
    bool leaveNote();
    void leaveSearch();
    void selectRow(int row);
    // The title hits are in: they are listed, an exact match loaded or a new note
    // begun, and the content search started.
    void showTitleHits(const QString &folder, const QString &text, const QString &noteExtension,
                       const QStringList &titles);
    void cancelTitleSearch();
    // Runs the window's events but the user's input until the title hits on their
    // way are in (or were dropped). False when this controller went meanwhile.
    bool awaitTitleHits();
    void showContentHits(const QString &folder, const QString &text, const QStringList &hits);
    QString extension() const;

    UserDefaults &defaults_;
    ShownNote &session_;
    const ShownNotebook &notebook_;
    NoteListController &noteList_;
    NoteListModel &list_;
    Widgets widgets_;
    ContentSearch *contentSearch_ = nullptr;
    LatestRequest titleSearch_{this};
    bool titlesPending_ = false;
    // What the title hits on their way are for.
    QString pendingText_;
    QString pendingFolder_;
    QLabel *notice_ = nullptr;
    QTimer *noticeTimer_ = nullptr;
    QString searchedText_;
    QString searchedFolder_;
    // What the list showed when the title hits were put there.
    QStringList titleHitsShown_;
};
