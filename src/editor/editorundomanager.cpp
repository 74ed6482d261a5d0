/*
 * Keeps undo and redo as stacks of named groups of callbacks. Actions registered while a group is
 * open join that group. While undoing, new actions go to the redo stack, so each undone step
 * records its own inverse. A new group opened outside undo or redo clears the redo stack.
 */
#include "editor/editorundomanager.h"

void EditorUndoManager::beginUndoGrouping()
{
    // Nested calls only count depth; only the outermost call opens a group.
    if (depth_++ > 0)
        return;
    std::vector<Group> &target = undoing_ ? redoStack_ : undoStack_;
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    target.push_back(Group{nextId_++, QString(), {}});
    open_ = &target.back();
    openTarget_ = &target;
}

void EditorUndoManager::endUndoGrouping()
{
    // An end with no open group is ignored.
    if (depth_ == 0 || --depth_ > 0)
        return;
    // An empty group would make a step that does nothing.
    if (openTarget_ && !openTarget_->empty() && openTarget_->back().actions.empty())
        openTarget_->pop_back();
    open_ = nullptr;
    openTarget_ = nullptr;
}

EditorUndoManager::Group *EditorUndoManager::recordingGroup()
{
    return depth_ > 0 ? open_ : nullptr;
}

void EditorUndoManager::registerUndo(Action action)
{
    if (Group *group = recordingGroup()) {
        group->actions.push_back(std::move(action));
        return;
    }
    // A lone action gets a group of its own.
    beginUndoGrouping();
    open_->actions.push_back(std::move(action));
    endUndoGrouping();
}

void EditorUndoManager::setActionName(const QString &name)
{
    if (Group *group = recordingGroup()) {
        group->name = name;
        return;
    }
    std::vector<Group> &target = undoing_ ? redoStack_ : undoStack_;
    if (!target.empty())
        target.back().name = name;
}

void EditorUndoManager::run(std::vector<Group> &from, std::vector<Group> &to, bool &flag)
{
    // Does nothing when the stack is empty, when the same direction is already running, or while a
    // group is open.
    if (from.empty() || flag || depth_ > 0)
        return;
    Group group = std::move(from.back());
    from.pop_back();
    flag = true;
    // The inverse group inherits the name, as the menu says "Redo Typing" after
    // "Undo Typing".
    to.push_back(Group{nextId_++, group.name, {}});
    open_ = &to.back();
    openTarget_ = &to;
    // Depth 1 makes the replayed actions' registrations join the inverse group; the actions run
    // last-registered first.
    depth_ = 1;
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    depth_ = 0;
    if (!to.empty() && to.back().actions.empty())
        to.pop_back();
    open_ = nullptr;
    openTarget_ = nullptr;
    flag = false;
}

void EditorUndoManager::undo()
{
    run(undoStack_, redoStack_, undoing_);
}

void EditorUndoManager::redo()
{
    run(redoStack_, undoStack_, redoing_);
}

QString EditorUndoManager::undoActionName() const
{
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString EditorUndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

quint64 EditorUndoManager::topUndoGroupId() const
{
    // An empty stack gives 0.
    return undoStack_.empty() ? 0 : undoStack_.back().id;
}

void EditorUndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    open_ = nullptr;
    openTarget_ = nullptr;
    depth_ = 0;
}
