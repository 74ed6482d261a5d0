#pragma once

#include <QPointer>
#include <QWidget>

class EditorView;
class QToolButton;

// The toolbar's pair of marker buttons: jump to the previous or the next text
// marker of an editor. Segment 0 is "next", segment 1 "previous"; the editor reads
// which one was pressed from selectedSegment().
class MarkerJumpControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedSegment READ selectedSegment)

public:
    explicit MarkerJumpControl(EditorView *editor, QWidget *parent = nullptr);

    int selectedSegment() const { return selectedSegment_; }

private:
    void jump(int segment);

    QPointer<EditorView> editor_;
    QToolButton *next_ = nullptr;
    QToolButton *previous_ = nullptr;
    int selectedSegment_ = -1;
};
