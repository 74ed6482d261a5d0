#pragma once

#include "shared/quickhelp.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

// The small window of quick help beside its control: the entry's title and text and
// a button that opens the entry's help-book page. It closes like any popup, by a
// click elsewhere or Escape. One popover serves every quick-help button of a pane.
class QuickHelpPopover : public QFrame
{
    Q_OBJECT

public:
    // The property that carries a control's quick-help tag.
    static constexpr const char *tagProperty = "quickHelpTag";

    // Texts in `language` (by default the UI language).
    explicit QuickHelpPopover(QWidget *parent = nullptr, const QString &language = QString());

    // A round "?" button that carries `tag` (a tag of QuickHelp::idMap()) and shows
    // this popover beside itself when clicked.
    QToolButton *makeButton(int tag, QWidget *parent);
    // Puts such a button right beside `control` in the layout that holds it.
    QToolButton *attachButton(int tag, QWidget *control);

    // Where a popover of `size` goes beside a control that covers `control` (global
    // coordinates) on `edge`, kept inside `screen` where it fits.
    static QPoint placement(const QRect &control, const QSize &size, QuickHelp::Edge edge,
                            const QRect &screen);

    const QuickHelpEntry &currentItem() const { return currentItem_; }

public Q_SLOTS:
    // Shows the entry of `sender`'s tag beside `sender`.
    void showHelpPopover(QWidget *sender);
    // Asks for the entry's help-book page and closes the popover.
    void showDetailHelp();

private:
    QuickHelp quickHelp_;
    QuickHelpEntry currentItem_;
    QLabel *title_ = nullptr;
    QLabel *contents_ = nullptr;
    QPushButton *detailButton_ = nullptr;
};
