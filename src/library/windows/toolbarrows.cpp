/*
 * Moves the items after a spacer in a toolbar's row into a second row while the toolbar is
 * narrower than both parts need side by side, and moves them back once it is wide enough. The
 * event filter sees each resize of the toolbar and calls fit, which compares the width with the
 * minimum widths of the two parts; split_ records which layout holds the moved items.
 */
#include "library/windows/toolbarrows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QSpacerItem>
#include <QWidget>

namespace {
// The width an item needs: its minimum, and for a widget that of its label too.
int neededWidth(QLayoutItem *item)
{
    if (QWidget *widget = item->widget()) {
        // A hidden widget that gives up its space counts as absent, and -1 tells partWidth to skip
        // it along with its spacing.
        if (widget->isHidden() && !widget->sizePolicy().retainSizeWhenHidden())
            return -1;
        return qMax(widget->minimumWidth(),
                    widget->minimumWidth() > 0 ? 0 : widget->minimumSizeHint().width());
    }
    return item->minimumSize().width();
}

int partWidth(const QBoxLayout *layout, int from, int to)
{
    int width = 0;
    int items = 0;
    for (int index = from; index < to; ++index) {
        const int needed = neededWidth(layout->itemAt(index));
        if (needed < 0)
            continue;
        width += needed;
        ++items;
    }
    const QMargins margins = layout->contentsMargins();
    // Spacing falls only between counted items: three items of 40 with spacing 6 and margins of 5
    // give 120 + 12 + 10 = 142.
    return width + qMax(0, items - 1) * layout->spacing() + margins.left() + margins.right();
}
} // namespace

ToolbarRows::ToolbarRows(QBoxLayout *row, QSpacerItem *split, QWidget *window)
    : QObject(window), row_(row), splitAt_(split), toolbar_(row->parentWidget())
{
    secondRow_ = new QWidget(window);
    secondRow_->setObjectName(QStringLiteral("toolbarSecondRow"));
    secondRow_->setSizePolicy(toolbar_->sizePolicy());
    secondLayout_ = new QHBoxLayout(secondRow_);
    secondLayout_->setContentsMargins(row->contentsMargins());
    secondLayout_->setSpacing(row->spacing());
    // The moved items keep to the right, as they stand in the first row.
    secondLayout_->addStretch(1);
    secondRow_->hide();
    toolbar_->installEventFilter(this);
}

int ToolbarRows::firstPartWidth() const
{
    return partWidth(row_, 0, row_->indexOf(splitAt_));
}

int ToolbarRows::secondPartWidth() const
{
    // Index 0 of the second layout is the stretch added in the constructor, so counting starts at
    // 1.
    if (split_)
        return partWidth(secondLayout_, 1, secondLayout_->count());
    return partWidth(row_, row_->indexOf(splitAt_) + 1, row_->count());
}

int ToolbarRows::narrowestWidth() const
{
    return qMax(firstPartWidth(), secondPartWidth());
}

void ToolbarRows::fit(int width)
{
    // Each part's width carries the margins, but one row has them only once, so they are taken off
    // here; one spacing stands for the spacer between the parts.
    const int oneRow = firstPartWidth() + row_->spacing() + secondPartWidth() -
                       row_->contentsMargins().left() - row_->contentsMargins().right();
    if (!split_ && width < oneRow)
        moveDown();
    else if (split_ && width >= oneRow)
        moveUp();
}

void ToolbarRows::moveDown()
{
    const int from = row_->indexOf(splitAt_) + 1;
    while (row_->count() > from) {
        QLayoutItem *item = row_->takeAt(from);
        if (QWidget *widget = item->widget()) {
            // Deleting the layout's wrapper item leaves the widget in place, and the other layout
            // then takes it up.
            delete item;
            secondLayout_->addWidget(widget);
        } else {
            secondLayout_->addItem(item);
        }
    }
    split_ = true;
    secondRow_->show();
}

void ToolbarRows::moveUp()
{
    while (secondLayout_->count() > 1) {
        QLayoutItem *item = secondLayout_->takeAt(1);
        if (QWidget *widget = item->widget()) {
            delete item;
            row_->addWidget(widget);
        } else {
            row_->addItem(item);
        }
    }
    split_ = false;
    secondRow_->hide();
}

bool ToolbarRows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == toolbar_ && event->type() == QEvent::Resize)
        fit(toolbar_->width());
    return QObject::eventFilter(watched, event);
}
