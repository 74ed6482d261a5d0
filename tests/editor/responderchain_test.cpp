#include "editor/responderchain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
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

#include "responderchain_test.moc"
