#pragma once

#include <QString>

#include <functional>
#include <vector>

// The editor's undo stack. QTextDocument's own undo records character edits and
// restores its own idea of the selection; the editor's commands need undo steps
// that are arbitrary calls (a replacement that re-selects a range), whose inverse
// is registered while they run and lands on the redo stack.
//
// A registration made while undoing goes to the redo stack, one made while redoing
// to the undo stack, any other to the undo stack (and empties the redo stack).
// Registrations outside an explicit group form a group of their own.
class EditorUndoManager
{
public:
    using Action = std::function<void()>;

    void registerUndo(Action action);
    // Names the group being recorded (the redo group while undoing).
    void setActionName(const QString &name);

    void beginUndoGrouping();
    void endUndoGrouping();

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // Runs the actions of the last group, last registered first.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }

    QString undoActionName() const;
    // An identity for the group on top of the undo stack (0 when there is none), by
    // which typing can tell whether its group is still the latest.
    quint64 topUndoGroupId() const;

    void removeAllActions();

    // ---- For tests only: nothing in the program calls these ----
    QString redoActionName() const;
    std::size_t undoCount() const { return undoStack_.size(); }

private:
    struct Group
    {
        quint64 id = 0;
        QString name;
        std::vector<Action> actions;
    };
    Group *recordingGroup();
    void run(std::vector<Group> &from, std::vector<Group> &to, bool &flag);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group *open_ = nullptr; // the group an explicit grouping or an undo/redo records into
    std::vector<Group> *openTarget_ = nullptr;
    int depth_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
    quint64 nextId_ = 1;
};
