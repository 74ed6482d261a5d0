/*
 * Lays out a column of checkable SidebarButtons inside the child widget matrix_ and keeps the
 * selection to one button. A click turns the other buttons off and reports the checked row to the
 * delegate; selectButtonAtRow changes the selection without reporting it. Every add, removal,
 * height change and resize goes through resizeMatrix, which asks SidebarLayout for the column's
 * frame and stacks the buttons buttonsHeight_ apart from its top.
 */
#include "library/notebooks/notebooksidebar.h"

#include "library/notebooks/sidebarbutton.h"
#include "library/notebooks/sidebarlayout.h"
#include "platform/userdefaults.h"

#include <QMetaObject>
#include <QPainter>

NotebookSidebar::NotebookSidebar(QWidget *parent) : QWidget(parent)
{
    backgroundColor_ = QColor::fromRgbF(60.0f / 255, 60.0f / 255, 60.0f / 255);
    matrix_ = new QWidget(this);
    matrix_->setAutoFillBackground(true);
    QPalette palette = matrix_->palette();
    palette.setColor(QPalette::Window, backgroundColor_);
    matrix_->setPalette(palette);
    // The starting button height comes from the stored Sidebar_IsSlim setting, turned into a
    // height by SidebarLayout.
    setButtonsHeight(SidebarLayout::buttonsHeightFor(
        UserDefaults::standard().boolForKey(QStringLiteral("Sidebar_IsSlim"))));
}

NotebookSidebar::~NotebookSidebar() = default;

SidebarButton *NotebookSidebar::addButton()
{
    auto *cell = new SidebarButton(matrix_);
    cells_.append(cell);
    // The button is the connection's sender, so Qt drops the connection when the button is deleted
    // and the captured pointer is never used after removeItemAtRow.
    connect(cell, &QAbstractButton::clicked, this, [this, cell] {
        // A radio column: the click turns this one on and keeps it on.
        for (SidebarButton *other : std::as_const(cells_))
            other->setChecked(other == cell);
        buttonClicked(cell);
    });
    // The first button added starts on, so a column has a selection before any click.
    if (cells_.size() == 1)
        cell->setChecked(true);
    cell->show();
    resizeMatrix();
    return cell;
}

SidebarButton *NotebookSidebar::addButtonWithTitle(const QString &title)
{
    SidebarButton *cell = addButton();
    cell->setText(title);
    return cell;
}

SidebarButton *NotebookSidebar::addButtonWithTitle(const QString &title, const QPixmap &image)
{
    SidebarButton *cell = addButtonWithTitle(title);
    cell->setImage(image);
    return cell;
}

SidebarButton *NotebookSidebar::addButtonWithTitle(const QString &title, const QPixmap &image,
                                                   const QPixmap &alternateImage)
{
    SidebarButton *cell = addButtonWithTitle(title, image);
    // Only this overload and changeButtonAtRow give a button a tooltip; toolTipForButtonAtRow
    // answers an empty string for the others.
    cell->setToolTip(title);
    cell->setAlternateImage(alternateImage);
    return cell;
}

void NotebookSidebar::changeButtonAtRow(int row, const QString &newTitle, const QPixmap &newImage,
                                        const QPixmap &newAlternateImage)
{
    SidebarButton *cell = cellForItem(row);
    if (!cell)
        return;
    cell->setText(newTitle);
    cell->setToolTip(newTitle);
    cell->setImage(newImage);
    cell->setAlternateImage(newAlternateImage);
}

QString NotebookSidebar::toolTipForButtonAtRow(int row) const
{
    SidebarButton *cell = cellForItem(row);
    return cell ? cell->toolTip() : QString();
}

void NotebookSidebar::removeItemAtRow(int row)
{
    SidebarButton *cell = cellForItem(row);
    if (!cell)
        return;
    // Read before the delete: if the removed button was on, row 0 of what remains takes over, so
    // removing the selected row 2 of 3 leaves row 0 on.
    const bool wasOn = cell->isChecked();
    cells_.removeAt(row);
    delete cell;
    if (wasOn && !cells_.isEmpty())
        cells_.first()->setChecked(true);
    resizeMatrix();
}

SidebarButton *NotebookSidebar::cellForItem(int row) const
{
    return row >= 0 && row < cells_.size() ? cells_.at(row) : nullptr;
}

void NotebookSidebar::selectButtonAtRow(int row)
{
    if (cells_.isEmpty())
        return;
    // Example: with 3 buttons, row 5 or row -1 turns row 0 on.
    if (row < 0 || row >= cells_.size())
        row = 0;
    for (int i = 0; i < cells_.size(); ++i)
        cells_.at(i)->setChecked(i == row);
}

int NotebookSidebar::selectedIndex() const
{
    for (int i = 0; i < cells_.size(); ++i) {
        if (cells_.at(i)->isChecked())
            return i;
    }
    // Only reached when no button is checked, as in an empty column.
    return -1;
}

void NotebookSidebar::setButtonsHeight(double height)
{
    buttonsHeight_ = height;
    resizeMatrix();
}

void NotebookSidebar::setBackgroundColor(const QColor &color)
{
    // Like the original strip, only the view's own colour changes, not the column's.
    backgroundColor_ = color;
    update();
}

// The sender is ignored: the row is found from the checked button, which the click handler set
// just before calling this.
void NotebookSidebar::buttonClicked(QObject *)
{
    const int row = selectedIndex();
    if (delegate_ && row >= 0)
        delegate_->sideBarDidSelectButton(this, row);
}

QRect NotebookSidebar::matrixGeometry() const
{
    return matrix_->geometry();
}

void NotebookSidebar::resizeMatrix()
{
    // The column's current y is passed along with the strip's size, button count, height and
    // layoutMode_, and the answer becomes matrix_'s geometry.
    const QRectF frame = SidebarLayout::matrixFrame(QSizeF(size()), int(cells_.size()),
                                                    buttonsHeight_, layoutMode_, matrix_->y());
    matrix_->setGeometry(frame.toRect());
    // Example: with buttonsHeight_ 60, button 2 sits at y 120, the full strip width wide and 60
    // high.
    for (int i = 0; i < cells_.size(); ++i)
        cells_.at(i)->setGeometry(0, int(i * buttonsHeight_), width(), int(buttonsHeight_));
}

void NotebookSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeMatrix();
}

void NotebookSidebar::paintEvent(QPaintEvent *)
{
    // The strip's own background; the original draws nothing here either, the
    // column and the window behind it give the colour.
    QPainter painter(this);
    // Fills with backgroundColor_, so setBackgroundColor changes the strip but not matrix_, whose
    // palette was set once in the constructor.
    painter.fillRect(rect(), backgroundColor_);
}
