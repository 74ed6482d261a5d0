/*
 * Builds a two-arrow button row that lets the toolbar jump between an editor's text markers. Each
 * click stores which arrow was pressed, hands keyboard focus to the editor, and asks the editor's
 * commands to jump. The commands receive this control so they can read selectedSegment() back.
 */
#include "editor/markerjumpcontrol.h"

#include "editor/editorcommands.h"
#include "editor/editorview.h"
#include "platform/stringstable.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
// The tool tip is looked up in the MainMenu strings table under the given key.
QToolButton *makeButton(QWidget *parent, Qt::ArrowType arrow, const char *toolTipKey)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setToolTip(
        StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(toolTipKey)));
    // A click leaves the keyboard with the editor.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

MarkerJumpControl::MarkerJumpControl(EditorView *editor, QWidget *parent)
    : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("markerJumpControl"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    previous_ = makeButton(this, Qt::UpArrow, "MENU_MARKUP_PREVIOUS_MARKER");
    next_ = makeButton(this, Qt::DownArrow, "MENU_MARKUP_NEXT_MARKER");
    previous_->setObjectName(QStringLiteral("markerJumpPrevious"));
    next_->setObjectName(QStringLiteral("markerJumpNext"));
    row->addWidget(previous_);
    row->addWidget(next_);
    connect(next_, &QToolButton::clicked, this, [this] { jump(0); });
    connect(previous_, &QToolButton::clicked, this, [this] { jump(1); });
}

void MarkerJumpControl::jump(int segment)
{
    // This is stored before the editor check, so selectedSegment() reflects the last press even
    // when the editor is gone.
    selectedSegment_ = segment;
    if (!editor_)
        return;
    // The marker is selected in the editor, where the user goes on typing.
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->commands().findMarkersToolbarJump(this);
}
