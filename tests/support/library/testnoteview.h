#pragma once

#include "library/notes/notesession.h"
#include "library/notes/noteview.h"

#include <functional>
#include <utility>

// A view of a note made of functions, for tests and benchmarks that drive a session
// without an editor: its text is what the functions give, and it leads as soon as
// it is attached. What the session tells it is counted.
class TestNoteView : public NoteView
{
public:
    // Attaches to `session`, as the main window's editor does, and leads.
    void attachTo(NoteSession &session,
                  NoteSession::ViewRole role = NoteSession::ViewRole::NotebookList)
    {
        session.attachView(*this, role);
        session.viewIsWhole(*this);
    }
    void setTextSource(std::function<QString()> text, std::function<int()> caret)
    {
        text_ = std::move(text);
        caret_ = std::move(caret);
    }
    void setBackgroundTextSource(std::function<LineEndings::Text()> parts)
    {
        parts_ = std::move(parts);
    }
    void setUnannouncedEditSource(std::function<bool()> unannounced)
    {
        unannounced_ = std::move(unannounced);
    }
    void setWaitingInputSource(std::function<void()> waiting) { waiting_ = std::move(waiting); }

    QTextDocument *noteDocument() const override { return nullptr; }
    LineEndings::Text noteTextParts() const override
    {
        if (parts_)
            return parts_();
        LineEndings::Text text;
        if (text_)
            text.lineFeeds = text_();
        return text;
    }
    QString documentText() const override { return noteTextParts().lineFeeds; }
    int caret() const override { return caret_ ? caret_() : 0; }
    bool takeUnannouncedEdit() override { return unannounced_ && unannounced_(); }
    void bringInWaitingInput() override
    {
        if (waiting_)
            waiting_();
    }
    void undoEdit() override {}
    void redoEdit() override {}
    void standingChanged(Standing standing) override { standing_ = standing; }
    void noteRead(const LoadedNote &) override { ++reads; }
    void textReplacedFromDisk(const QString &) override { ++replacements; }
    void questionRaised(const QuestionBar::Question &) override { ++questions; }
    void questionSettled() override {}
    void noteMoved() override { ++moves; }
    void noteGone(const QString &why) override
    {
        ++gone;
        goneWhy = why;
    }

    Standing standing() const { return standing_; }
    int reads = 0;
    int replacements = 0;
    int questions = 0;
    int moves = 0;
    int gone = 0;
    QString goneWhy;

private:
    std::function<QString()> text_;
    std::function<int()> caret_;
    std::function<LineEndings::Text()> parts_;
    std::function<bool()> unannounced_;
    std::function<void()> waiting_;
    Standing standing_ = Standing::Waiting;
};
