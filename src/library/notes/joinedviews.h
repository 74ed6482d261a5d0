#pragma once

#include "editor/lineendings.h"
#include "library/notes/noteview.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TextMirror;

// The views attached to one note's owner, and how their documents are kept one
// text. A view joins once its document holds the whole note; the joined views'
// documents are mirrored edit by edit, and one of them leads (see NoteView). Before a
// view joins, its document is brought to the note's text as it is now: the leading
// view's, or, while none leads, the text the last one to lead left (a view may have
// been given the text before another view's typing changed it).
class JoinedViews
{
public:
    // Whether a view shows the note as one of the notebook's list (the main editor)
    // or on its own; a view of the list leads whenever it has joined.
    enum class Role { NotebookList, OwnWindow };

    // `edited`: an edit made in a following view reached the leading one.
    explicit JoinedViews(std::function<void()> edited);
    ~JoinedViews();

    void attach(NoteView &view, Role role);
    // The view goes; its document leaves the others. A leading view leaves its text
    // as the note's for whoever joins next.
    void detach(NoteView &view);
    bool contains(const NoteView &view) const;
    bool isEmpty() const { return entries_.empty(); }
    QList<NoteView *> views() const;
    bool hasViewOfRole(Role role) const;

    // The text the view is given now is the note's current text: it joins without
    // being brought to a newer one unless the note's text changes meanwhile.
    void textGiven(NoteView &view);
    void textGivenToWaiting();

    // The view's document holds the whole note: it joins.
    void viewIsWhole(NoteView &view);
    // The view puts another document in place of its own, from the note's text: it
    // waits until viewIsWhole().
    void viewWillRebuild(NoteView &view);
    // The leading view's edit is about to show another document, then has: the
    // following views wait meanwhile, and follow the new document once it is shown.
    void leaderDocumentWillChange(NoteView &view);
    void leaderDocumentChanged(NoteView &view);

    // The note's text now: the leading view's, else the text left last.
    LineEndings::Text currentText() const;
    // The same with its line ends put back.
    QString currentNoteText() const;
    NoteView *leader() const { return leader_; }
    // Whether any view holds the note's text (whole or on its way).
    bool hasText() const { return leader_ != nullptr || lastTextKnown_; }
    // The note's text is `text` from now on for whoever joins next (read from the
    // file, or no text at all).
    void setText(const QString &text);
    void forgetText();

    // The file's text replaces the views' (each view puts it in its document; the
    // mirrors rest meanwhile).
    void replaceText(const QString &text);

    // Every view, in the order attached; the calls may change the list (a view that
    // closes detaches).
    void forEach(const std::function<void(NoteView &)> &call) const;

private:
    struct Entry;
    Entry *entry(const NoteView &view);
    const Entry *entry(const NoteView &view) const;
    // Makes `joining` hold the text of `from` (or of the text left last), changing
    // only what differs.
    void bringUpToDate(Entry &joining, const Entry *from);
    // The leading view is chosen anew among the joined ones; every following view
    // mirrors it. The views whose standing changed are told, after all of it.
    void arrange();
    void unmirror(Entry &entry);
    void tell(const std::vector<std::pair<NoteView *, NoteView::Standing>> &changes);
    // The text a leading view leaves.
    void leaveText(const LineEndings::Text &text);
    const LineEndings::Text &lastText() const;

    std::function<void()> edited_;
    std::vector<std::unique_ptr<Entry>> entries_;
    NoteView *leader_ = nullptr;
    // The text left by the last leading view (in parts), or read from the file (as
    // the file holds it, split when first asked for).
    mutable std::optional<LineEndings::Text> lastText_;
    QString lastNoteText_;
    bool lastTextKnown_ = false;
    // Counts the changes of the text given to views while none led.
    quint64 revision_ = 0;
    // The leading view's document is being replaced.
    bool leaderChanging_ = false;
    // The file's text is being put into the views.
    bool replacing_ = false;
};
