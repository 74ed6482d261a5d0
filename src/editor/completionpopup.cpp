/*
 * A list popup that drives completion through signals. showItems() fills and opens it, and keys
 * move the current row, which the moved signal reports, or end the list. Every ending goes through
 * finish(), and the open_ flag lets that run once per showing, emitting finished with the current
 * item and whether the list was cancelled.
 */
#include "editor/completionpopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

CompletionPopup::CompletionPopup(QWidget *editor) : QListWidget(editor), editor_(editor)
{
    // As a Qt::Popup the list has its own window, and a click outside closes it; hideEvent turns
    // that close into a cancel.
    setWindowFlags(Qt::Popup);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, [this] { accept(); });
    hide();
}

void CompletionPopup::showItems(const QStringList &items, const QPoint &globalPosition)
{
    clear();
    addItems(items);
    // The first item is current at once, so an accept right after showing chooses it.
    setCurrentRow(0);
    // Example: 25 items show 10 rows; the list is at least 160 pixels wide.
    const int rows = std::min<int>(int(items.size()), 10);
    const int width = std::max(160, sizeHintForColumn(0) + 32);
    resize(width, rows * std::max(1, sizeHintForRow(0)) + 2 * frameWidth() + 2);
    move(globalPosition);
    open_ = true;
    show();
    setFocus();
}

QString CompletionPopup::currentText() const
{
    const QListWidgetItem *item = currentItem();
    return item ? item->text() : QString();
}

void CompletionPopup::moveBy(int steps)
{
    if (count() == 0)
        return;
    const int row = std::clamp(currentRow() + steps, 0, count() - 1);
    // A move that stays at either end of the list, such as Up on row 0, emits nothing.
    if (row == currentRow())
        return;
    setCurrentRow(row);
    Q_EMIT moved(currentText());
}

void CompletionPopup::accept()
{
    finish(false);
}

void CompletionPopup::cancel()
{
    finish(true);
}

void CompletionPopup::finish(bool cancelled)
{
    if (!open_)
        return;
    // open_ is cleared before hide(), so hideEvent does not cancel a second time and finished is
    // emitted only once.
    open_ = false;
    const QString chosen = currentText();
    hide();
    Q_EMIT finished(chosen, cancelled);
}

void CompletionPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveBy(-1);
        return;
    case Qt::Key_Down:
        moveBy(1);
        return;
    case Qt::Key_PageUp:
        moveBy(-10);
        return;
    case Qt::Key_PageDown:
        moveBy(10);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        accept();
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    default:
        break;
    }
    // Typing on: the list goes and the key reaches the editor.
    cancel();
    // The key is sent after the cancel, so the editor gets it with the list already closed.
    if (editor_)
        QApplication::sendEvent(editor_, event);
}

void CompletionPopup::hideEvent(QHideEvent *event)
{
    // A hide that comes from finish() finds open_ already false, so only a hide from outside the
    // popup cancels here.
    QListWidget::hideEvent(event);
    // Closed by a click outside.
    if (open_)
        cancel();
}
