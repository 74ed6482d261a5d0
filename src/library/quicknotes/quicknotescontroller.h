#pragma once

#include "library/notebooks/notebookrecord.h"
#include "library/quicknotes/quicknoterecord.h"
#include "library/quicknotes/webnoterequest.h"
#include "shared/window/questionbar.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class EditorView;
class QBoxLayout;
class QListView;
class QToolButton;
class QuickNoteSheet;
class QuickNotesModel;
class QuickNotesPane;
class ShownNotebook;
class UserDefaults;

// The quick notes of the main window: the pane below the note list with its model,
// the toolbar button that shows and hides it, the add and edit sheets, inserting
// notes into the editor, filing notes from the tray's capture pane and web notes
// arriving from a browser. It follows the current notebook through
// notebookChangedReloadNotes (the main window's notebookSelected) and answers its
// menu commands as a responder of the window.
class QuickNotesController : public QObject
{
    Q_OBJECT

public:
    // Whether the pane is shown (ours; the pane starts shown).
    static constexpr char QuickNotesPaneShown[] = "QuickNotesPaneShown";

    struct Widgets
    {
        QWidget *window = nullptr;
        // The pane goes below this list, the two sharing its place in a splitter.
        QListView *noteList = nullptr;
        // The show / hide button goes into this bar, before `toolbarAnchor`.
        QBoxLayout *toolbar = nullptr;
        QWidget *toolbarAnchor = nullptr;
        // Where notes are inserted.
        EditorView *editor = nullptr;
    };

    // The quick notes listed are those of `notebook`.
    QuickNotesController(UserDefaults &defaults, const Widgets &widgets,
                         const ShownNotebook &notebook, QObject *parent = nullptr);
    ~QuickNotesController() override;

    QuickNotesModel &model() const { return *model_; }
    QuickNotesPane *pane() const { return pane_; }
    QToolButton *toggleButton() const { return toggle_; }
    // The row selected in the list; -1 for none.
    int selectedRow() const;
    void selectRow(int row);

    // Test seams. The sheet runner shows a filled sheet and answers whether the user
    // pressed OK (the sheet runs window-modal unless replaced); `beep` sounds a
    // refused command; `now` is the present moment; `locales` are those a title's
    // date may be written in (the interface language and the system's locale).
    void setSheetRunnerForTesting(std::function<bool(QuickNoteSheet &)> runner)
    {
        sheetRunner_ = std::move(runner);
    }
    void setBeepForTesting(std::function<void()> beep) { beep_ = std::move(beep); }
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    void setLocalesForTesting(std::function<QStringList()> locales)
    {
        locales_ = std::move(locales);
    }

    // The tray's capture pane: files [title, text] into `notebook`'s quick notes.
    // When that is the current notebook the list shows it at once. False (and the
    // reason in `error`) when it could not be written; nothing was changed then.
    bool fileNote(const NotebookRecord &notebook, const QuickNoteRecord &record,
                  QString *error = nullptr);

    // The bar that asks about a web note (the window places it above the text).
    class QuestionBar *webNoteBar() const { return webNoteBar_; }

public Q_SLOTS:
    // Reads the current notebook's quick notes again.
    void notebookChangedReloadNotes();
    // A web-note address from a browser (see WebNoteRequest). A malformed request is
    // refused, and said so in the same bar (IMPORT_ERROR, with an OK button), once
    // for any number that arrive before the user has read it. A well-formed one is shown to the
    // user in a bar that takes no key (a page may send one while the user types), who decides
    // whether it is added to the current notebook's quick notes; an added note is selected in the
    // pane. Notes that arrive meanwhile wait their turn.
    void handleWebNoteURL(const QString &address);
    // The web note asked about was answered in another view's bar.
    void answerWebNote(int index);

    void toggleQuickNotesPane(QObject *sender = nullptr);
    void addNoteAction(QObject *sender = nullptr);
    void editNoteCallSheet(QObject *sender = nullptr);
    void removeNoteAction(QObject *sender = nullptr);
    void sendSelectedNoteToTextfield(QObject *sender = nullptr);
    void sendSelectedNoteToTextViewByShortCut(QObject *sender = nullptr);
    void sendAllNotesToTextfield(QObject *sender = nullptr);
    void sendAllNotesFromTodayToTextfield(QObject *sender = nullptr);
    void deleteAllNotesExceptToday(QObject *sender = nullptr);
    void deleteAllNotes(QObject *sender = nullptr);
    void callWebsiteButtonAction(QObject *sender = nullptr);
    void activateQuickNotesTable(QObject *sender = nullptr);

Q_SIGNALS:
    // A web note is asked about (in the window's bar; a view that has the keys may
    // ask it too).
    void webNoteAsked(const QuestionBar::Question &question);
    // A web note arrived from a browser: the window that asks about it is to come
    // forward (before webNoteAsked, and for a refused one too).
    void webNoteArrived();

private:
    void setPaneShown(bool shown);
    void selectionChanged();
    void fillContextMenu();
    bool insertIntoEditor(const QString &text);
    QStringList todayLocales() const;
    QDateTime now() const;
    void beep();
    // Tells the user a change could not be written; false.
    bool reportWriteError(const QString &reason);
    void showFileProblem();
    void askAboutNextWebNote();
    void webNoteAnswered(int index);

    UserDefaults &defaults_;
    Widgets widgets_;
    const ShownNotebook &notebook_;
    QuickNotesModel *model_ = nullptr;
    QuickNotesPane *pane_ = nullptr;
    QToolButton *toggle_ = nullptr;
    QString currentNoteURL_;
    std::function<bool(QuickNoteSheet &)> sheetRunner_;
    std::function<void()> beep_;
    std::function<QDateTime()> now_;
    std::function<QStringList()> locales_;
    class QuestionBar *webNoteBar_ = nullptr;
    QList<WebNoteRequest> webNotes_;
    // A refused address is to be told, or is being told, in the bar.
    bool refusalPending_ = false;
    bool refusalShown_ = false;
};
