#include "library/notes/joinedviews.h"

#include "editor/changedspan.h"
#include "library/notes/textmirror.h"

#include <QPointer>
#include <QTextDocument>

#include <algorithm>

struct JoinedViews::Entry
{
    NoteView *view = nullptr;
    Role role = Role::OwnWindow;
    NoteView::Standing standing = NoteView::Standing::Waiting;
    // The standing the view was last told.
    NoteView::Standing told = NoteView::Standing::Waiting;
    // Joined, but resting while the leading view's document is replaced.
    bool resting = false;
    std::unique_ptr<TextMirror> mirror;
    // The revision of the text the view was given.
    quint64 given = 0;
    quint64 order = 0;
};

JoinedViews::JoinedViews(std::function<void()> edited) : edited_(std::move(edited)) {}

JoinedViews::~JoinedViews() = default;

JoinedViews::Entry *JoinedViews::entry(const NoteView &view)
{
    for (const std::unique_ptr<Entry> &e : entries_) {
        if (e->view == &view)
            return e.get();
    }
    return nullptr;
}

const JoinedViews::Entry *JoinedViews::entry(const NoteView &view) const
{
    return const_cast<JoinedViews *>(this)->entry(view);
}

bool JoinedViews::contains(const NoteView &view) const
{
    return entry(view) != nullptr;
}

QList<NoteView *> JoinedViews::views() const
{
    QList<NoteView *> all;
    for (const std::unique_ptr<Entry> &e : entries_)
        all.append(e->view);
    return all;
}

bool JoinedViews::hasViewOfRole(Role role) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [role](const std::unique_ptr<Entry> &e) { return e->role == role; });
}

void JoinedViews::forEach(const std::function<void(NoteView &)> &call) const
{
    // Whatever a call does to the list, every view still attached is called once.
    const QList<NoteView *> all = views();
    for (NoteView *view : all) {
        if (contains(*view))
            call(*view);
    }
}

void JoinedViews::attach(NoteView &view, Role role)
{
    if (contains(view))
        return;
    static quint64 order = 0;
    auto e = std::make_unique<Entry>();
    e->view = &view;
    e->role = role;
    e->given = revision_;
    e->order = ++order;
    entries_.push_back(std::move(e));
}

void JoinedViews::detach(NoteView &view)
{
    const auto found =
        std::find_if(entries_.begin(), entries_.end(),
                     [&view](const std::unique_ptr<Entry> &e) { return e->view == &view; });
    if (found == entries_.end())
        return;
    if (leader_ == &view) {
        // What the view leaves is the note's text for whoever leads or joins next.
        leaveText(view.noteTextParts());
        leader_ = nullptr;
    }
    unmirror(**found);
    entries_.erase(found);
    arrange();
}

void JoinedViews::textGiven(NoteView &view)
{
    if (Entry *e = entry(view))
        e->given = revision_;
}

void JoinedViews::textGivenToWaiting()
{
    for (const std::unique_ptr<Entry> &e : entries_) {
        if (e->standing == NoteView::Standing::Waiting)
            e->given = revision_;
    }
}

void JoinedViews::setText(const QString &text)
{
    // Split into line feeds and their style only when asked for: a view joining
    // with the very text it was given never asks.
    lastNoteText_ = text;
    lastText_.reset();
    lastTextKnown_ = true;
    ++revision_;
}

void JoinedViews::forgetText()
{
    lastNoteText_.clear();
    lastText_.reset();
    lastTextKnown_ = false;
    ++revision_;
}

void JoinedViews::leaveText(const LineEndings::Text &text)
{
    lastText_ = text;
    lastNoteText_.clear();
    lastTextKnown_ = true;
    ++revision_;
}

const LineEndings::Text &JoinedViews::lastText() const
{
    if (!lastText_) {
        LineEndings::Text parts;
        parts.lineFeeds = LineEndings::toLineFeeds(lastNoteText_);
        parts.style = LineEndings::detect(lastNoteText_);
        lastText_ = std::move(parts);
    }
    return *lastText_;
}

LineEndings::Text JoinedViews::currentText() const
{
    if (leader_)
        return leader_->noteTextParts();
    return lastText();
}

QString JoinedViews::currentNoteText() const
{
    if (leader_)
        return leader_->noteTextParts().noteText();
    if (!lastText_)
        return lastNoteText_;
    return lastText_->noteText();
}

void JoinedViews::unmirror(Entry &e)
{
    e.mirror.reset();
}

void JoinedViews::bringUpToDate(Entry &joining, const Entry *from)
{
    QTextDocument *document = joining.view->noteDocument();
    if (!document)
        return;
    QString wanted;
    if (from) {
        wanted = from->view->documentText();
    } else {
        if (!lastTextKnown_ || joining.given == revision_)
            return; // it was given the text as it still is
        // A text of mixed line ends is kept as it came until it is edited.
        wanted = LineEndings::toLineFeeds(lastText().lineFeeds);
    }
    const QString current = joining.view->documentText();
    if (current != wanted)
        ChangedSpan::replace(document, current, wanted);
}

void JoinedViews::viewIsWhole(NoteView &view)
{
    Entry *e = entry(view);
    if (!e)
        return;
    e->resting = false;
    if (e->standing != NoteView::Standing::Waiting)
        return;
    Entry *lead = leader_ ? entry(*leader_) : nullptr;
    const bool takesTheLead =
        !lead || (e->role == Role::NotebookList && lead->role != Role::NotebookList);
    // The view was given the text before the others typed into it: it takes what
    // they typed before anything mirrors.
    bringUpToDate(*e, lead);
    if (takesTheLead && lead) {
        // The leading view's text is in this one now: the others follow it instead.
        leader_ = nullptr;
        for (const std::unique_ptr<Entry> &other : entries_) {
            unmirror(*other);
            if (other->standing == NoteView::Standing::Leading)
                other->standing = NoteView::Standing::Following;
        }
    }
    e->standing = NoteView::Standing::Following;
    if (takesTheLead) {
        e->standing = NoteView::Standing::Leading;
        leader_ = e->view;
    }
    arrange();
}

void JoinedViews::viewWillRebuild(NoteView &view)
{
    Entry *e = entry(view);
    if (!e || e->standing == NoteView::Standing::Waiting)
        return;
    if (leader_ == &view) {
        // While the file's text replaces the views' it is the note's text already.
        if (!replacing_)
            leaveText(view.noteTextParts());
        leader_ = nullptr;
    }
    unmirror(*e);
    e->standing = NoteView::Standing::Waiting;
    e->given = revision_;
    arrange();
}

void JoinedViews::leaderDocumentWillChange(NoteView &view)
{
    if (leader_ != &view) {
        viewWillRebuild(view);
        return;
    }
    leaderChanging_ = true;
    std::vector<std::pair<NoteView *, NoteView::Standing>> changes;
    for (const std::unique_ptr<Entry> &e : entries_) {
        if (e->standing != NoteView::Standing::Following)
            continue;
        // Nothing typed in a follower may go into the document let go of: it waits.
        unmirror(*e);
        e->resting = true;
        e->standing = NoteView::Standing::Waiting;
        if (e->told != e->standing) {
            e->told = e->standing;
            changes.emplace_back(e->view, e->standing);
        }
    }
    tell(changes);
}

void JoinedViews::leaderDocumentChanged(NoteView &view)
{
    leaderChanging_ = false;
    if (leader_ != &view)
        return;
    for (const std::unique_ptr<Entry> &e : entries_) {
        if (e->resting) {
            e->resting = false;
            e->standing = NoteView::Standing::Following;
        }
    }
    arrange();
}

void JoinedViews::replaceText(const QString &text)
{
    // Each view puts the text in its own document, the mirrors at rest: one
    // following would put the change in twice.
    for (const std::unique_ptr<Entry> &e : entries_)
        unmirror(*e);
    setText(text);
    replacing_ = true;
    const QList<NoteView *> all = views();
    for (NoteView *view : all) {
        Entry *e = entry(*view);
        if (!e)
            continue;
        if (e->standing == NoteView::Standing::Waiting) {
            // Brought to the new text when it joins.
            continue;
        }
        e->given = revision_;
        view->textReplacedFromDisk(text);
    }
    replacing_ = false;
    arrange();
}

void JoinedViews::arrange()
{
    if (leaderChanging_ || replacing_)
        return;
    // The leading view: the one of the notebook's list when it has joined, else the
    // one leading already, else the first to have joined.
    Entry *lead = leader_ ? entry(*leader_) : nullptr;
    for (const std::unique_ptr<Entry> &e : entries_) {
        if (e->standing == NoteView::Standing::Waiting || e.get() == lead)
            continue;
        const bool better =
            !lead || (e->role == Role::NotebookList && lead->role != Role::NotebookList);
        if (better) {
            if (!lead)
                bringUpToDate(*e, nullptr);
            else
                bringUpToDate(*e, lead);
            lead = e.get();
        }
    }
    leader_ = lead ? lead->view : nullptr;
    std::vector<std::pair<NoteView *, NoteView::Standing>> changes;
    for (const std::unique_ptr<Entry> &e : entries_) {
        if (e.get() == lead) {
            unmirror(*e);
            e->standing = NoteView::Standing::Leading;
        } else if (e->standing != NoteView::Standing::Waiting) {
            e->standing = NoteView::Standing::Following;
            if (!e->mirror) {
                QTextDocument *leading = lead->view->noteDocument();
                QTextDocument *own = e->view->noteDocument();
                bringUpToDate(*e, lead);
                if (leading && own && leading != own) {
                    e->mirror = std::make_unique<TextMirror>(leading, own);
                    e->mirror->setViewEdited(edited_);
                }
            }
        }
        if (e->told != e->standing) {
            e->told = e->standing;
            changes.emplace_back(e->view, e->standing);
        }
    }
    tell(changes);
}

void JoinedViews::tell(const std::vector<std::pair<NoteView *, NoteView::Standing>> &changes)
{
    // Told once everything is arranged: a view that types its held keys now finds
    // its document joined.
    for (const auto &[view, standing] : changes) {
        if (contains(*view))
            view->standingChanged(standing);
    }
}
