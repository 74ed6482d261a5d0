#pragma once

#include <QObject>

class QBoxLayout;
class QSpacerItem;
class QWidget;

// A toolbar row that goes into two rows while the window is too narrow for it (a
// large scale factor, a small screen): the items after its stretch move to a row of
// their own below it, and come back once the row has room for all. No item is ever
// laid out narrower than it needs to show its label.
class ToolbarRows : public QObject
{
    Q_OBJECT

public:
    // `row` is the toolbar's layout and `split` the stretch after which items move;
    // the second row is made here and placed below the toolbar by the caller.
    ToolbarRows(QBoxLayout *row, QSpacerItem *split, QWidget *window);

    QWidget *secondRow() const { return secondRow_; }
    // The narrowest the toolbar can be laid out: as two rows.
    int narrowestWidth() const;
    bool isSplit() const { return split_; }
    // Lays the items out in one row or two for a toolbar `width` wide.
    void fit(int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The minimum widths of the items before and after the stretch, with the row's
    // spacing and margins.
    int firstPartWidth() const;
    int secondPartWidth() const;
    void moveDown();
    void moveUp();

    QBoxLayout *row_;
    QSpacerItem *splitAt_;
    QWidget *toolbar_;
    QWidget *secondRow_;
    QBoxLayout *secondLayout_;
    bool split_ = false;
};
