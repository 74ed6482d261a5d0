/*
 * Builds the tray popover: a frame holding a switch, a button for the main window, and a stack
 * with the capture and search panes. Each opening re-reads the remembered pane, refreshes the
 * capture pane's date and notebooks, and applies the editor's font and colours to both text views.
 * It then places the frame against the tray icon and shows it. The switch flips the pane and
 * writes the new choice back to the same setting, so the next opening starts on it.
 */
#include "shell/traypopover.h"

#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"
#include "shell/traynotefiler.h"
#include "shell/traysearchpane.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("StatusBar"), QString::fromLatin1(key));
}

// A popup window grabs the keyboard on X11, which is what a hot key wants. A
// Wayland compositor places popups only beside a window of the program, so there
// it is a small window of its own.
Qt::WindowFlags popoverWindowFlags()
{
    // Platform names such as "wayland-egl" count as Wayland too.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    return Qt::Popup;
}
} // namespace

TrayPopover::TrayPopover(UserDefaults &defaults, TrayNoteFiler &filer, QWidget *parent)
    : QFrame(parent, popoverWindowFlags()), defaults_(defaults), filer_(filer)
{
    setObjectName(QStringLiteral("popover_Statusbar"));
    setWindowTitle(text("POPOVER_TITLE"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    switch_ = new QToolButton(this);
    switch_->setObjectName(QStringLiteral("paneSwitch"));
    auto *showMain = new QToolButton(this);
    showMain->setObjectName(QStringLiteral("showMainWindowButton"));
    showMain->setText(text("SHOW_MAIN_WINDOW"));
    top->addWidget(switch_);
    top->addStretch();
    top->addWidget(showMain);
    layout->addLayout(top);
    stack_ = new QStackedWidget(this);
    capture_ = new TrayCapturePane(defaults_, filer_, stack_);
    search_ = new TraySearchPane(defaults_, stack_);
    stack_->addWidget(capture_);
    stack_->addWidget(search_);
    layout->addWidget(stack_, 1);
    // place() uses this size to keep the popover on screen, so the size is set before the first
    // placing.
    resize(360, 440);

    connect(switch_, &QToolButton::clicked, this, [this] { toggleScribbleSearchMenuBarContent(); });
    connect(showMain, &QToolButton::clicked, this, [this] {
        // The popover closes before the main window is asked for, so it does not stay in front of
        // it.
        close();
        Q_EMIT mainWindowWanted();
    });
    // With the setting absent the stored bool is false, which selects the search pane.
    showPane(defaults_.boolForKey(QString::fromLatin1(StatusBarPaneSelectionPref)));
}

bool TrayPopover::showsCapturePane() const
{
    return stack_->currentWidget() == capture_;
}

void TrayPopover::showPane(bool capture)
{
    // The cast gives both branches of the conditional the same type.
    stack_->setCurrentWidget(capture ? static_cast<QWidget *>(capture_) : search_);
    switch_->setText(text(capture ? "SWITCH_TO_SEARCH" : "SWITCH_TO_CAPTURE"));
    // Focus can only go to a visible widget, which is why showStatusBarPopoverWindow calls this a
    // second time after show().
    if (isVisible()) {
        if (capture)
            capture_->statusbarTextview()->setFocus();
        else
            search_->searchForField()->setFocus();
    }
}

void TrayPopover::updateStatusBarPopoverWindowContents()
{
    // The date is re-read at each opening, so it never shows the time of an earlier one.
    capture_->refresh(QDateTime::currentDateTime(), filer_.currentNotebookIndex());
    const QString family =
        defaults_.stringForKey(QString::fromLatin1(EditorSettingKeys::TextViewFontStyle));
    const double size =
        defaults_.doubleForKey(QString::fromLatin1(EditorSettingKeys::TextViewFontSize));
    const std::optional<QColor> textColour = ArchivedValues::unarchiveColor(
        defaults_.dataForKey(QString::fromLatin1(EditorSettingKeys::TextViewFontColor)));
    const std::optional<QColor> background = ArchivedValues::unarchiveColor(
        defaults_.dataForKey(QString::fromLatin1(EditorSettingKeys::TextViewBackgroundColor)));
    for (QPlainTextEdit *view : {capture_->statusbarTextview(), search_->noteContent()}) {
        // The font changes only with a named family and a positive size, and each colour only when
        // its stored value unarchives. Otherwise the view keeps what it had.
        if (!family.isEmpty() && size > 0)
            view->setFont(EditorDefaults::fontForSettings(family, size));
        QPalette palette = view->palette();
        if (textColour)
            palette.setColor(QPalette::Text, *textColour);
        if (background)
            palette.setColor(QPalette::Base, *background);
        view->setPalette(palette);
    }
}

void TrayPopover::showStatusBarPopoverWindow(const QRect &anchor)
{
    contentForMenuBarSelection_ =
        defaults_.boolForKey(QString::fromLatin1(StatusBarPaneSelectionPref));
    updateStatusBarPopoverWindowContents();
    // The first call picks the page before showing, and the second, once visible, gives that
    // page's field the focus.
    showPane(contentForMenuBarSelection_);
    place(anchor);
    show();
    raise();
    activateWindow();
    showPane(contentForMenuBarSelection_);
}

void TrayPopover::toggle(const QRect &anchor)
{
    if (isVisible())
        close();
    else
        showStatusBarPopoverWindow(anchor);
}

void TrayPopover::toggleScribbleSearchMenuBarContent()
{
    // If capture is shown, this is true: the search pane comes up and false is stored. From search
    // the reverse happens, so the setting always names the pane now on screen.
    contentForMenuBarSelection_ = showsCapturePane();
    updateStatusBarPopoverWindowContents();
    showPane(!contentForMenuBarSelection_);
    contentForMenuBarSelection_ = !contentForMenuBarSelection_;
    defaults_.setBool(contentForMenuBarSelection_, QString::fromLatin1(StatusBarPaneSelectionPref));
}

void TrayPopover::place(const QRect &anchor)
{
    // An empty anchor, meaning no tray, opens at the pointer; otherwise it opens at the icon's
    // bottom-left corner.
    const QPoint at = anchor.isEmpty() ? QCursor::pos() : anchor.bottomLeft();
    QScreen *screen = QGuiApplication::screenAt(at);
    // screenAt gives null for a point outside every screen; without any screen the popover goes to
    // the point unclamped.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint topLeft = at;
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Under the icon when it sits at the top, above it when at the bottom.
        if (!anchor.isEmpty() && anchor.center().y() > area.center().y())
            topLeft.setY(anchor.top() - height());
        // The popover is kept inside the available area. qMax keeps the upper bound from falling
        // below the lower one when the popover is wider than the area. Example: area 0 to 1919,
        // width 360, x 1800 gives 1559.
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - width())));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height())));
    }
    move(topLeft);
}
