/*
 * Builds a popup row of CriticMarkup buttons, one per entry of insertionButtons, and drives it
 * from the keyboard. The selected_ pointer is the state that the selection methods, popUp() and
 * keyPressEvent() share; the checked look of the buttons only mirrors it. Every activation,
 * whether by click, Return or Escape, goes out through buttonActivated with the button, and the
 * button's responder-chain tag tells the receiver what to insert.
 */
#include "editor/criticmarkuppopover.h"

#include "editor/criticmarkupinsertion.h"
#include "editor/responderchain.h"
#include "platform/stringstable.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace {
// One button of the row: the tag that picks its construct, and the key of its title in the
// MainMenu strings table.
struct InsertionButton
{
    int tag;
    const char *titleKey;
};
constexpr InsertionButton insertionButtons[] = {
    {211, "MENU_CRITIC_HIGHLIGHT"}, {212, "MENU_CRITIC_ADDITION"},     {213, "MENU_CRITIC_COMMENT"},
    {214, "MENU_CRITIC_DELETION"},  {215, "MENU_CRITIC_SUBSTITUTION"},
};
} // namespace

CriticMarkupPopover::CriticMarkupPopover(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    for (const InsertionButton &entry : insertionButtons) {
        auto *button = new QPushButton(
            StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(entry.titleKey)),
            this);
        // Dereferenced without a check because every tag in insertionButtons lies in 211 to 215,
        // for which templateForTag gives a construct; the tooltip shows it with "…" where the
        // selection goes.
        QString shape = *CriticMarkupInsertion::templateForTag(entry.tag);
        button->setToolTip(shape.replace(QStringLiteral("%@"), QStringLiteral("…")));
        // The keys belong to the row; the selected button shows as checked.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCheckable(true);
        button->setAutoDefault(false);
        ResponderChain::setTag(button, entry.tag);
        connect(button, &QPushButton::clicked, this, [this, button] {
            // A click toggles a checkable button; the check mark only shows selection.
            button->setChecked(button == selected_);
            Q_EMIT buttonActivated(button);
        });
        row->addWidget(button);
        buttons_.append(button);
    }
}

void CriticMarkupPopover::setSelectedButton(QAbstractButton *button)
{
    // When the button changes, the old one is unchecked before the new one is checked, so at most
    // one shows as checked; a null button leaves none selected.
    if (button == selected_)
        return;
    if (selected_)
        selected_->setChecked(false);
    selected_ = button;
    if (selected_)
        selected_->setChecked(true);
}

void CriticMarkupPopover::selectPreviousButton()
{
    const qsizetype index = buttons_.indexOf(qobject_cast<QPushButton *>(selected_.data()));
    // indexOf gives -1 when nothing is selected; both -1 and 0 wrap to the last button, so Left
    // goes round the row.
    setSelectedButton(index <= 0 ? buttons_.last() : buttons_.at(index - 1));
}

void CriticMarkupPopover::selectNextButton()
{
    const qsizetype index = buttons_.indexOf(qobject_cast<QPushButton *>(selected_.data()));
    // From no selection or from the last button, Right wraps to the first.
    setSelectedButton(index < 0 || index + 1 >= buttons_.size() ? buttons_.first()
                                                                : buttons_.at(index + 1));
}

void CriticMarkupPopover::activateSelectedButton()
{
    if (selected_)
        selected_->click();
}

void CriticMarkupPopover::popUp(const QRect &anchor)
{
    // Each showing starts on the highlight button, whatever was selected last time.
    setSelectedButton(buttons_.first());
    adjustSize();
    QPoint at = anchor.bottomLeft() + QPoint(0, 2);
    if (const QScreen *screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect room = screen->availableGeometry();
        // Above the caret when there is no room below it.
        if (at.y() + height() > room.bottom())
            at.setY(anchor.top() - height() - 2);
        // The upper bound is kept at least as large as the lower one, as std::clamp requires, so a
        // popover wider than the screen sits at the left edge. Example: with room from 0 to 1919
        // and a width of 300, x may run from 0 to 1619.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
    show();
    // The frame itself takes focus, as the buttons take none, so the arrow keys reach
    // keyPressEvent.
    setFocus(Qt::PopupFocusReason);
}

void CriticMarkupPopover::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        selectPreviousButton();
        return;
    case Qt::Key_Right:
        selectNextButton();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateSelectedButton();
        return;
    case Qt::Key_Escape: {
        // The first button, told to insert nothing, closes the popover as any
        // button does; then it is the highlight button again.
        QAbstractButton *first = buttons_.first();
        setSelectedButton(first);
        // click() emits clicked synchronously, so the receiver reads the tag -1 during the
        // emission, and the tag is 211 again before Escape returns.
        ResponderChain::setTag(first, -1);
        activateSelectedButton();
        ResponderChain::setTag(first, 211);
        return;
    }
    default:
        // Every other key is swallowed: typing goes on only after the popover closed.
        event->accept();
        return;
    }
}
