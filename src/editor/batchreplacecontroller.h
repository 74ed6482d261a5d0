#pragma once

#include "editor/batchreplaceengine.h"
#include "editor/editabletext.h"
#include "editor/editorundomanager.h"
#include "platform/backgroundwork.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <functional>

class UserDefaults;

// Batch replace without its panel: the rules, the hits of the rules in the editor's
// text, and the replacements, each one undo step named "Batch Replace" of the
// editor's undo stack. The panel shows results() and calls the actions.
//
// The hit list is rebuilt only by a search (another note shown, the panel opened, a
// replacement, a rule added, the rules changed in the preferences), not by typing;
// so a hit is checked against the text before it is replaced, and a stale one makes
// a new search instead of overwriting whatever now stands there.
class BatchReplaceController : public QObject
{
    Q_OBJECT

public:
    // Replaces a range of the editor's text as one undoable step (the editor's
    // undoCustomInsertionInRange).
    using Replace = std::function<void(EditRange range, const QString &withString)>;
    // Registers the undoable step of a rewrite of the editor's text and gives its
    // edit (the editor's registerRewrite).
    using Rewrite = std::function<std::function<void()>(const TextRewrite &rewrite)>;

    static constexpr const char *undoActionName = "Batch Replace";

    explicit BatchReplaceController(QObject *parent = nullptr);
    BatchReplaceController(UserDefaults &defaults, QObject *parent = nullptr);
    ~BatchReplaceController() override;

    // The editor whose text is searched; all four stay valid while set (or until
    // set again; nullptr text clears it).
    void setTextView(EditableText *text, EditorUndoManager *undoManager, Replace replace,
                     Rewrite rewrite);

    // Asked before each replacement; false refuses it (a read-only note: the text
    // on screen must not change while its file cannot). The check itself tells the
    // user (a beep), as typing into such a note does.
    void setChangeCheck(std::function<bool()> mayChange) { mayChange_ = std::move(mayChange); }

    // Loads the rules and listens for the preferences window's changes.
    void setUp();

    const QVariantList &dictionary() const { return dictionary_; }
    const QList<BatchReplaceMatch> &results() const { return results_; }

    // At most this many hits are listed, the first by location; Replace All
    // replaces every one all the same.
    static constexpr qsizetype listedHitsLimit = 5000;
    // From how many characters on the text is searched away from the window's
    // thread: the list follows when the search is done.
    static constexpr qsizetype defaultBackgroundSearchLength = 256 * 1024;

    void loadRulesFromDefaults();
    void updateDictionaryAndReload();
    void findMatches();
    // Replaces every hit of every rule as one step. False when nothing changed. In a
    // long text the replacements are found away from the window's thread, which
    // meanwhile draws and runs its timers while the user's input waits (as it does
    // while the edit goes in, a piece at a time): what is typed goes in after it.
    bool replaceAll();
    // Replaces the hit of a row. False (after a new search) when the row is out of
    // range or the text no longer holds its hit.
    bool replaceSingle(qsizetype row);
    // Selects the hit of a row in the editor; false for a row outside the list.
    bool showHit(qsizetype row);
    // Appends a rule, stores all rules, searches again and tells the preferences.
    void action_AddItem(const QString &search, const QString &replace);
    // Asks for the note to be saved and searches again.
    void text_updated();

    // ---- For tests only: nothing in the program calls these ----
    // A search away from the window's thread is still to come back.
    bool isSearching() const { return search_.isBusy(); }
    // Runs on the pool before the replacements of a long text are made.
    static void setBeforeRewriteForTesting(std::function<void()> hook);

Q_SIGNALS:
    // The hit list was rebuilt.
    void resultsChanged();
    // A replacement changed the text: the note is to be saved after its own pause.
    void textChangedShouldBeSaved();

private:
    void replaceRange(EditRange range, const QString &withString);
    // Makes the change `registerChange` registers as one step named as Batch Replace
    // steps are, searching again whenever it is done, undone or redone.
    // `registerChange` may give an edit to be made once the step is registered.
    void changeAsOneStep(const std::function<std::function<void()>()> &registerChange);
    // The rewrite of every hit of the rules in the text; false when the text went
    // (another editor, none) while it was being made.
    bool rewriteOfAllHits(const QList<BatchReplaceRule> &rules, TextRewrite *rewrite);
    bool mayChange() const { return !mayChange_ || mayChange_(); }
    void registerRefresh();

    UserDefaults &defaults_;
    EditableText *text_ = nullptr;
    EditorUndoManager *undo_ = nullptr;
    Replace replace_;
    Rewrite rewrite_;
    // Counts the editors set: work for one that went finds another.
    quint64 textViews_ = 0;
    std::function<bool()> mayChange_;
    QVariantList dictionary_;
    QList<BatchReplaceMatch> results_;
    QTimer refresh_;
    qsizetype backgroundSearchLength_ = defaultBackgroundSearchLength;
    // Only the newest search's hits are listed.
    LatestRequest search_{this};
    LatestRequest rewrites_{this};
};
