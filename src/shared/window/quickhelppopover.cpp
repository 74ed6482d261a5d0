/*
 * Builds one reusable popup frame that shows a quick-help entry beside whichever "?" button was
 * clicked. makeButton() stores a tag in each button's property and wires its click to
 * showHelpPopover(), which reads the tag back, looks up the entry, fills the labels, resizes the
 * frame and moves it by placement() before showing it. attachButton() puts an existing control and
 * a new button together in one row, in the control's place in its layout. The detail button asks
 * for the entry's page and closes the popup, using currentItem_, which keeps the last entry shown.
 */
#include "shared/window/quickhelppopover.h"

#include "platform/log.h"
#include "platform/stringstable.h"
#include "shared/helprequest.h"
#include "shared/language.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The gap between the control and the popover.
constexpr int gap = 6;

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("QuickHelp"), QLatin1String(key));
}

} // namespace

QuickHelpPopover::QuickHelpPopover(QWidget *parent, const QString &language)
    : QFrame(parent, Qt::Popup), quickHelp_(language.isEmpty() ? Language::getLanguage() : language)
{
    setObjectName(QStringLiteral("popoverWindow_ShowQuickHelp"));
    setFrameShape(QFrame::StyledPanel);
    // The same frame serves every button, so closing it must only hide it and never delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("textfield_Title"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // The texts are ours, but shown as plain text all the same.
    title_->setTextFormat(Qt::PlainText);
    contents_ = new QLabel(this);
    contents_->setObjectName(QStringLiteral("textview_Contents"));
    contents_->setTextFormat(Qt::PlainText);
    contents_->setWordWrap(true);
    // These width bounds let word wrap break a long text into a column of 280 to 380 pixels.
    contents_->setMinimumWidth(280);
    contents_->setMaximumWidth(380);
    contents_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailButton_ = new QPushButton(localized("QUICKHELP_DETAIL"), this);
    detailButton_->setObjectName(QStringLiteral("button_ShowDetailHelp"));
    connect(detailButton_, &QPushButton::clicked, this, &QuickHelpPopover::showDetailHelp);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(detailButton_);
    layout->addWidget(title_);
    layout->addWidget(contents_);
    layout->addLayout(buttons);
}

QToolButton *QuickHelpPopover::makeButton(int tag, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(QStringLiteral("?"));
    button->setToolTip(localized("QUICKHELP_TOOLTIP"));
    button->setAccessibleName(localized("QUICKHELP_TOOLTIP"));
    button->setAutoRaise(false);
    button->setFixedSize(22, 22);
    button->setStyleSheet(QStringLiteral("QToolButton { border-radius: 11px; }"));
    button->setProperty(tagProperty, tag);
    // The lambda captures the button so showHelpPopover() receives it as sender and places the
    // popup beside that very button.
    connect(button, &QToolButton::clicked, this, [this, button] { showHelpPopover(button); });
    return button;
}

QToolButton *QuickHelpPopover::attachButton(int tag, QWidget *control)
{
    // Without a parent widget that has a layout there is no place to share, and null comes back
    // with no button made.
    QWidget *holder = control ? control->parentWidget() : nullptr;
    if (!holder || !holder->layout())
        return nullptr;
    // The control and its button share the control's place in the layout.
    auto *row = new QWidget(holder);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // replaceWidget returns the layout item that held the control; deleting it frees only that
    // item, and the control is then re-added inside the new row.
    QLayoutItem *old = holder->layout()->replaceWidget(control, row, Qt::FindChildrenRecursively);
    delete old;
    rowLayout->addWidget(control, 1);
    QToolButton *button = makeButton(tag, row);
    rowLayout->addWidget(button);
    return button;
}

QPoint QuickHelpPopover::placement(const QRect &control, const QSize &size, QuickHelp::Edge edge,
                                   const QRect &screen)
{
    QPoint at;
    switch (edge) {
    case QuickHelp::Edge::Top:
        // Example: a control at x 100 with width 40 and top 300, and a popover of 200 by 80, gives
        // x 119 - 100 = 19 and y 300 - 6 - 80 = 214.
        at = QPoint(control.center().x() - size.width() / 2, control.top() - gap - size.height());
        break;
    case QuickHelp::Edge::Bottom:
        // bottom() is the control's last pixel row, so the +1 starts just below it before the gap
        // is added.
        at = QPoint(control.center().x() - size.width() / 2, control.bottom() + 1 + gap);
        break;
    case QuickHelp::Edge::Left:
        at = QPoint(control.left() - gap - size.width(), control.center().y() - size.height() / 2);
        break;
    case QuickHelp::Edge::Right:
        at = QPoint(control.right() + 1 + gap, control.center().y() - size.height() / 2);
        break;
    }
    if (screen.isValid()) {
        // On the screen whatever the edge asked for, as far as it fits.
        at.setX(qMax(screen.left(), qMin(at.x(), screen.right() + 1 - size.width())));
        at.setY(qMax(screen.top(), qMin(at.y(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

void QuickHelpPopover::showHelpPopover(QWidget *sender)
{
    if (!sender)
        return;
    const int tag = sender->property(tagProperty).toInt();
    Log::message(QStringLiteral("Quick_Help-ID %1").arg(tag));
    currentItem_ = quickHelp_.contentsForID(tag);
    title_->setText(currentItem_.title);
    contents_->setText(currentItem_.text);
    // A page that is not there would open an empty help window.
    detailButton_->setEnabled(!currentItem_.detail.isEmpty());
    // The new texts change the size, so the frame is resized before its position is worked out
    // from sizeHint().
    adjustSize();
    const QRect control(sender->mapToGlobal(QPoint(0, 0)), sender->size());
    // With no screen at all an invalid rect is passed, which makes placement() skip the clamping.
    QScreen *screen = sender->screen() ? sender->screen() : QGuiApplication::primaryScreen();
    move(placement(control, sizeHint(), QuickHelp::edgeFor(currentItem_.edge),
                   screen ? screen->availableGeometry() : QRect()));
    show();
}

void QuickHelpPopover::showDetailHelp()
{
    // Uses the entry kept from the last showHelpPopover() call, so the page matches the entry on
    // display.
    HelpRequest::askForPage(currentItem_.detail);
    close();
}
