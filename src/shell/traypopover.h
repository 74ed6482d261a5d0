#pragma once

#include "shell/traycapturepane.h"

#include <QFrame>
#include <QRect>

class QStackedWidget;
class QToolButton;
class TrayNoteFiler;
class TraySearchPane;
class UserDefaults;

// The tray item's popover: the capture pane or the search pane, the choice kept in
// StatusBarPaneSelectionPref (absent: the search pane), a switch between the two
// and a button that shows the main window. It opens under the tray icon, or at the
// mouse pointer where there is no tray; Escape or a click elsewhere closes it.
class TrayPopover : public QFrame
{
    Q_OBJECT

public:
    static constexpr char StatusBarPaneSelectionPref[] = "StatusBarPaneSelectionPref";

    // The capture pane files through `filer`, which names the notebook it offers first.
    TrayPopover(UserDefaults &defaults, TrayNoteFiler &filer, QWidget *parent = nullptr);

    QToolButton *paneSwitch() const { return switch_; }
    bool showsCapturePane() const;

    // The time and date labels, the notebook choice, fonts and colours.
    void updateStatusBarPopoverWindowContents();

    // ---- For tests only: nothing in the program calls these ----
    TrayCapturePane *capturePane() const { return capture_; }

public Q_SLOTS:
    // Opens with the remembered pane below `anchor` (global coordinates; an empty
    // rectangle: at the mouse pointer). Opening it while it is shown moves it.
    void showStatusBarPopoverWindow(const QRect &anchor = QRect());
    // Closes it when shown, else opens it.
    void toggle(const QRect &anchor = QRect());
    // Shows the other pane, which the next opening shows too.
    void toggleScribbleSearchMenuBarContent();

Q_SIGNALS:
    // The button that shows the main window was pressed (the popover closed).
    void mainWindowWanted();

private:
    void showPane(bool capture);
    void place(const QRect &anchor);

    UserDefaults &defaults_;
    TrayNoteFiler &filer_;
    QStackedWidget *stack_ = nullptr;
    TrayCapturePane *capture_ = nullptr;
    TraySearchPane *search_ = nullptr;
    QToolButton *switch_ = nullptr;
    bool contentForMenuBarSelection_ = false;
};
