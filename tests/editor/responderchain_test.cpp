#include "editor/responderchain.h"

#include "editor/editorview.h"

#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public Q_SLOTS:
    void doThing(QObject *) { ++calls; }
};

// A delegate for the length of one test; the previous one comes back after.
struct DelegateScope
{
    QObject *previous = ResponderChain::applicationDelegate();
    explicit DelegateScope(QObject *delegate) { ResponderChain::setApplicationDelegate(delegate); }
    ~DelegateScope() { ResponderChain::setApplicationDelegate(previous); }
};
} // namespace

TEST(ResponderChainTest, MenuItemsWithoutAReceiverShowGreyedOnlyWhileTheMenuIsOpen)
{
    ResponderChain::installMenuValidation();
    ResponderChain::installMenuValidation(); // a second call adds nothing
    Receiver receiver;
    DelegateScope scope(&receiver);

    QMenu menu;
    QAction *handled = ResponderChain::makeAction(QStringLiteral("Handled"), "doThing", &menu);
    QAction *orphan = ResponderChain::makeAction(QStringLiteral("Orphan"), "noSuchThing", &menu);
    QAction *plain = menu.addAction(QStringLiteral("Plain"));
    plain->setEnabled(false);
    menu.addAction(handled);
    menu.addAction(orphan);

    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(ResponderChain::targetForAction("noSuchThing"), nullptr);
    EXPECT_TRUE(handled->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_FALSE(plain->isEnabled()); // not a responder item: left as its owner set it

    menu.hide();
    QApplication::processEvents();
    EXPECT_TRUE(orphan->isEnabled()); // its shortcut is looked up afresh when pressed
    EXPECT_FALSE(plain->isEnabled());

    handled->trigger();
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_FALSE(ResponderChain::sendAction("noSuchThing", orphan));
}

TEST(ResponderChainTest, WindowRespondersComeAfterTheWindowAndBeforeItsDelegate)
{
    QWidget window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    auto *first = new Receiver;
    Receiver second, delegate;
    ResponderChain::addWindowResponder(&window, first);
    ResponderChain::addWindowResponder(&window, &second);
    ResponderChain::setWindowDelegate(&window, &delegate);

    ASSERT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(ResponderChain::targetForAction("doThing"), first);
    // A responder that is gone leaves the chain; the next one answers.
    delete first;
    EXPECT_EQ(ResponderChain::windowResponders(&window), QList<QObject *>{&second});
    ASSERT_TRUE(ResponderChain::sendAction("doThing", nullptr));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(delegate.calls, 0);
    ResponderChain::setWindowDelegate(&window, nullptr);
}

namespace {
// A window shown, active and with the focus on `widget`.
bool focusIn(QWidget &window, QWidget *widget)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    widget->setFocus();
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; },
                           TestSupport::patienceMs);
}
} // namespace

TEST(ResponderChainTest, AWidgetsRespondersAreAskedOnlyWhileTheFocusIsInIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QWidget;
    auto *inner = new QLineEdit(box);
    auto *outside = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(outside);
    Receiver boxResponder, windowResponder;
    ResponderChain::addWindowResponder(box, &boxResponder);
    ResponderChain::addWindowResponder(&window, &windowResponder);

    ASSERT_TRUE(focusIn(window, inner));
    EXPECT_EQ(ResponderChain::targetForAction("doThing"), &boxResponder);
    ASSERT_TRUE(focusIn(window, outside));
    EXPECT_EQ(ResponderChain::targetForAction("doThing"), &windowResponder);
}

TEST(ResponderChainTest, TheMarkupMenusActionsReachTheFocusedEditorOnly)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new EditorView;
    auto *second = new EditorView;
    auto *nameField = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(nameField);
    first->setString(QStringLiteral("one"));
    second->setString(QStringLiteral("two"));
    second->setSelectedRange({0, 3});

    ASSERT_TRUE(focusIn(window, second));
    ASSERT_TRUE(ResponderChain::sendAction("indentSelectedText", nullptr));
    EXPECT_EQ(second->string(), QStringLiteral("\ttwo"));
    EXPECT_EQ(first->string(), QStringLiteral("one"));

    // Outside every editor the text commands have nobody to act on.
    ASSERT_TRUE(focusIn(window, nameField));
    EXPECT_EQ(ResponderChain::targetForAction("indentSelectedText"), nullptr);
    EXPECT_FALSE(ResponderChain::sendAction("insertMarker", nullptr));
    EXPECT_EQ(first->string(), QStringLiteral("one"));
    EXPECT_EQ(second->string(), QStringLiteral("\ttwo"));
}

#include "responderchain_test.moc"

// While a submenu is open a window manager may make the submenu's pop-up the active
// window and leave no widget focused: the items still ask, and reach, the window
// the menu was opened from, from the widget that had the focus there.
TEST(ResponderChainTest, AnOpenSubmenuFollowsTheWindowItWasOpenedFrom)
{
    ResponderChain::installMenuValidation();
    QMainWindow window;
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *editor = new QLineEdit;
    layout->addWidget(editor);
    window.setCentralWidget(central);
    Receiver windowResponder, editorResponder;
    ResponderChain::addWindowResponder(&window, &windowResponder);
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    QMenu *submenu = file->addMenu(QStringLiteral("Quick Export"));
    QAction *item = ResponderChain::makeAction(QStringLiteral("Plain Text"), "doThing", submenu);
    submenu->addAction(item);
    window.show();
    ASSERT_TRUE(focusIn(window, editor));

    // What the desktop does: the main window is no longer active, no widget focused.
    QApplication::setActiveWindow(nullptr);
    file->popup(QPoint(0, 0));
    submenu->popup(QPoint(100, 0));
    QApplication::processEvents();
    ASSERT_TRUE(submenu->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(ResponderChain::targetForAction("doThing", item), &windowResponder);
    ResponderChain::validateMenuItems(submenu);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(windowResponder.calls, 1);

    // Gone from the window: nothing left to validate against.
    submenu->hide();
    file->hide();
    QAction orphan(QStringLiteral("Orphan"));
    EXPECT_EQ(ResponderChain::targetForAction("doThing", &orphan), nullptr);
}
