#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class SidebarButton;
class NotebookSidebar;

// Told when the user picks a button (clicks it); a selection
// made by the program (selectButtonAtRow) is not reported.
class NotebookSidebarDelegate
{
public:
    virtual ~NotebookSidebarDelegate() = default;
    virtual void sideBarDidSelectButton(NotebookSidebar *sideBar, int row) = 0;
};

// The notebook strip at the left of the main window: one column of image buttons,
// exactly one of them on. It knows nothing of notebooks.
class NotebookSidebar : public QWidget
{
    Q_OBJECT

public:
    explicit NotebookSidebar(QWidget *parent = nullptr);
    ~NotebookSidebar() override;

    SidebarButton *addButton();
    SidebarButton *addButtonWithTitle(const QString &title);
    SidebarButton *addButtonWithTitle(const QString &title, const QPixmap &image);
    SidebarButton *addButtonWithTitle(const QString &title, const QPixmap &image,
                                      const QPixmap &alternateImage);
    void changeButtonAtRow(int row, const QString &newTitle, const QPixmap &newImage,
                           const QPixmap &newAlternateImage);
    QString toolTipForButtonAtRow(int row) const;
    int getNumberOfRows() const { return int(cells_.size()); }
    void removeItemAtRow(int row);
    // Null for a row that does not exist.
    SidebarButton *cellForItem(int row) const;

    // Turns that row on (the others off); a row that does not exist selects row 0.
    void selectButtonAtRow(int row);
    int selectedIndex() const;

    double buttonsHeight() const { return buttonsHeight_; }
    void setButtonsHeight(double height);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor &color);

    void setSidebarDelegate(NotebookSidebarDelegate *delegate) { delegate_ = delegate; }

    // ---- For tests only: nothing in the program calls these ----
    // The button column's frame (for tests and the window's layout).
    QRect matrixGeometry() const;

public Q_SLOTS:
    // The buttons' click: reports the selection.
    void buttonClicked(QObject *sender = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void resizeMatrix();

    QWidget *matrix_ = nullptr;
    QList<SidebarButton *> cells_;
    NotebookSidebarDelegate *delegate_ = nullptr;
    unsigned layoutMode_ = 1;
    double buttonsHeight_ = 60;
    QColor backgroundColor_;
};
