#include "editor/undoablereplacer.h"

#include <algorithm>

UndoableReplacer::UndoableReplacer(EditableText &text, EditorUndoManager &undoManager,
                                   Notice scheduleNotice)
    : text_(text), undo_(undoManager), notice_(std::move(scheduleNotice))
{
}

EditRange UndoableReplacer::clamped(EditRange range) const
{
    // A command that computed its range from stale text must not write past the end.
    const qsizetype size = text_.string().size();
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, size - location);
    return {location, length};
}

void UndoableReplacer::registerInverse(EditRange range, const QString &oldText)
{
    undo_.registerUndo([this, range, oldText] { undoCustomInsertionInRange(range, oldText); });
}

void UndoableReplacer::recordOutsideChange(EditRange inserted, const QString &oldText,
                                           const QString &name)
{
    typing_.reset();
    // Keys typed in another view of the text come one change at a time: a run of
    // them is one step, as typing here is (see replaceTyped()).
    const bool continuesRun = outside_ && !undo_.isUndoing() &&
                              undo_.topUndoGroupId() == outsideGroup_ && !undo_.canRedo();
    const qsizetype runEnd = continuesRun ? outside_->start + outside_->insertedLength : -1;
    if (continuesRun && oldText.isEmpty() && inserted.location == runEnd) {
        outside_->insertedLength += inserted.length;
    } else if (continuesRun && inserted.length == 0 &&
               inserted.location + oldText.size() == runEnd &&
               oldText.size() <= outside_->insertedLength) {
        // Backspace over what was just typed there.
        outside_->insertedLength -= oldText.size();
    } else if (undo_.isUndoing()) {
        outside_.reset();
        registerInverse(inserted, oldText);
    } else {
        auto run =
            std::make_shared<TypingRun>(TypingRun{inserted.location, inserted.length, oldText});
        undo_.registerUndo([this, run] {
            undoCustomInsertionInRange({run->start, run->insertedLength}, run->replaced);
        });
        undo_.setActionName(name);
        outside_ = run;
        outsideGroup_ = undo_.topUndoGroupId();
    }
    if (notice_)
        notice_();
}

void UndoableReplacer::undoCustomInsertionInRange(EditRange range, const QString &withString)
{
    typing_.reset();
    range = clamped(range);
    const QString oldText = text_.string().mid(range.location, range.length);
    registerInverse({range.location, withString.size()}, oldText);
    // While undoing, the redo step keeps the name of the step being undone.
    if (!undo_.isUndoing())
        undo_.setActionName(textActionName_);
    text_.replaceCharacters(range, withString);
    if (notice_)
        notice_();
}

void UndoableReplacer::undoCustomRewrite(const TextRewrite &rewrite)
{
    registerRewrite(rewrite)();
}

std::function<void()> UndoableReplacer::registerRewrite(const TextRewrite &rewrite)
{
    const QString before = text_.string();
    if (rewrite.sourceSize() != before.size()) {
        // Made from another text: the text it gives all the same.
        return [this, size = before.size(), result = rewrite.result] {
            undoCustomInsertionInRange({0, size}, result);
        };
    }
    typing_.reset();
    // The text as it is now is kept by the step that puts it back, not copied: the
    // rewrite's own result becomes the text.
    undo_.registerUndo([this, inverse = rewrite.inverted(before)] { undoCustomRewrite(inverse); });
    if (!undo_.isUndoing())
        undo_.setActionName(textActionName_);
    return [this, rewrite] {
        text_.rewriteCharacters(rewrite);
        if (notice_)
            notice_();
    };
}

void UndoableReplacer::undoCustomInsertionInRange(EditRange range, const QString &withString,
                                                  EditRange andSelectRange)
{
    undoCustomInsertionInRange(range, withString);
    text_.setSelectedRange(clamped(andSelectRange));
}

void UndoableReplacer::replaceTyped(EditRange range, const QString &replacement, EditKind kind,
                                    const QString &name)
{
    range = clamped(range);
    const QString oldText = text_.string().mid(range.location, range.length);

    const bool continuesRun = kind == EditKind::Typing && typing_ &&
                              undo_.topUndoGroupId() == typingGroup_ && !undo_.canRedo();
    if (continuesRun && range.length == 0 &&
        range.location == typing_->start + typing_->insertedLength) {
        typing_->insertedLength += replacement.size();
    } else if (continuesRun && replacement.isEmpty() &&
               range.end() == typing_->start + typing_->insertedLength &&
               range.length <= typing_->insertedLength) {
        // Backspace over what was just typed.
        typing_->insertedLength -= range.length;
    } else if (continuesRun && replacement.isEmpty() && typing_->insertedLength == 0 &&
               range.end() == typing_->start) {
        // Backspace on past the start of the run: the deleted text joins it.
        typing_->start = range.location;
        typing_->replaced.prepend(oldText);
    } else {
        auto run =
            std::make_shared<TypingRun>(TypingRun{range.location, replacement.size(), oldText});
        undo_.registerUndo([this, run] {
            undoCustomInsertionInRange({run->start, run->insertedLength}, run->replaced,
                                       {run->start, run->replaced.size()});
        });
        undo_.setActionName(name);
        typing_ = kind == EditKind::Typing ? run : nullptr;
        typingGroup_ = undo_.topUndoGroupId();
    }
    text_.replaceCharacters(range, replacement);
    text_.setSelectedRange({range.location + replacement.size(), 0});
    if (notice_)
        notice_();
}
