/*
 * Checks NotificationCenter: observers register per owner QObject and a name (an empty name
 * matches every name), optionally limited to one sender. post calls the matching callbacks in
 * registration order. Destroying an owner or a watched sender removes its observers. Removals made
 * during a post take effect at once, while observers added during a post are first heard on the
 * next post. A post from another thread is delivered later on the center's own thread.
 */
#include "platform/log.h"
#include "platform/notificationcenter.h"

#include "support/testsupport.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A center of its own per test, and a record of who heard what.
class NotificationCenterTest : public testing::Test
{
protected:
    // Each test builds its own center, so observers left by one test never hear another test's
    // posts.
    NotificationCenter center;
    QStringList heard;

    // The returned callback captures this, so it is valid only while the fixture lives. It appends
    // "who:name" to heard.
    NotificationCenter::Callback recorder(const QString &who)
    {
        return [this, who](const Notification &n) { heard.append(who + ':' + n.name); };
    }
};

TEST_F(NotificationCenterTest, ObserversHearTheirNameInRegistrationOrder)
{
    QObject first, second, third, everything;
    QObject sender;
    Notification received;
    // Registration order decides delivery order. second was added before first, so it is heard
    // first, and third's "Saved" observer, added after the all-names one, is heard last.
    center.addObserver(&second, "Saved", recorder("second"));
    center.addObserver(&first, "Saved", [&](const Notification &n) {
        received = n;
        heard.append("first:" + n.name);
    });
    center.addObserver(&third, "Opened", recorder("third"));
    // An empty name makes this observer hear every post, placed among the others by when it was
    // registered.
    center.addObserver(&everything, QString(), recorder("all"));
    center.addObserver(&third, "Saved", recorder("third"));

    center.post("Saved", &sender, {{"path", "/tmp/a.txt"}});
    EXPECT_EQ(heard, QStringList({"second:Saved", "first:Saved", "all:Saved", "third:Saved"}));
    EXPECT_EQ(received.name, "Saved");
    EXPECT_EQ(received.object, &sender);
    EXPECT_EQ(received.userInfo.value("path"), "/tmp/a.txt");

    heard.clear();
    // A post with only a name still reaches the all-names observer, after third, because third
    // registered earlier.
    center.post("Opened");
    EXPECT_EQ(heard, QStringList({"third:Opened", "all:Opened"}));
}

TEST_F(NotificationCenterTest, AnObserverGoesWithItsOwner)
{
    auto owner = std::make_unique<QObject>();
    QObject survivor;
    int calls = 0;
    center.addObserver(owner.get(), "Tick", [&calls](const Notification &) { ++calls; });
    center.addObserver(owner.get(), "Tock", [&calls](const Notification &) { ++calls; });
    center.addObserver(&survivor, "Tick", recorder("survivor"));
    center.post("Tick");
    EXPECT_EQ(calls, 1);

    // Destroying the owner removes both of its observers without any call to removeObserver. The
    // counts show that only survivor remains for "Tick" and nothing remains for "Tock".
    owner.reset();
    center.post("Tick");
    center.post("Tock");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("Tick"), 1);
    EXPECT_EQ(center.observerCount("Tock"), 0);
    EXPECT_EQ(heard, QStringList({"survivor:Tick", "survivor:Tick"}));
}

TEST_F(NotificationCenterTest, RemovalByOwnerOrByOwnerAndName)
{
    QObject owner, other;
    center.addObserver(&owner, "A", recorder("owner"));
    center.addObserver(&owner, "B", recorder("owner"));
    center.addObserver(&other, "A", recorder("other"));

    // Removing by owner and name drops only the "A" observer. The one-argument form below drops
    // all of the owner's observers.
    center.removeObserver(&owner, "A");
    center.post("A");
    center.post("B");
    EXPECT_EQ(heard, QStringList({"other:A", "owner:B"}));

    heard.clear();
    center.removeObserver(&owner);
    center.post("A");
    center.post("B");
    EXPECT_EQ(heard, QStringList({"other:A"}));
}

// Traced for the first post: removesOthers runs, removes "removed" and destroys doomed, so neither
// of them is called. removesItself runs and removes itself. addsOne runs, removes itself and adds
// "added", which is not called in this post. The second post therefore reaches only removesOthers
// and added.
TEST_F(NotificationCenterTest, ChangesDuringAPostTakeEffectAtOnce)
{
    QObject removesOthers, removed, removesItself, addsOne, added;
    auto doomed = std::make_unique<QObject>();
    center.addObserver(&removesOthers, "N", [&](const Notification &) {
        heard.append("removesOthers");
        center.removeObserver(&removed);
        doomed.reset();
    });
    center.addObserver(&removed, "N", recorder("removed"));
    center.addObserver(doomed.get(), "N", recorder("doomed"));
    center.addObserver(&removesItself, "N", [&](const Notification &) {
        heard.append("removesItself");
        center.removeObserver(&removesItself);
    });
    center.addObserver(&addsOne, "N", [&](const Notification &) {
        heard.append("addsOne");
        center.removeObserver(&addsOne);
        center.addObserver(&added, "N", recorder("added"));
    });

    center.post("N");
    EXPECT_EQ(heard, QStringList({"removesOthers", "removesItself", "addsOne"}));

    heard.clear();
    center.post("N");
    EXPECT_EQ(heard, QStringList({"removesOthers", "added:N"}));
}

// The inner post reaches listener in full before the outer post moves on to listener's "Outer"
// observer, so posts nest rather than queue.
TEST_F(NotificationCenterTest, APostFromInsideACallbackIsDeliveredInFull)
{
    QObject relay, listener;
    center.addObserver(&relay, "Outer", [&](const Notification &) {
        heard.append("relay");
        center.post("Inner");
    });
    center.addObserver(&listener, "Inner", recorder("listener"));
    center.addObserver(&listener, "Outer", recorder("listener"));
    center.post("Outer");
    EXPECT_EQ(heard, QStringList({"relay", "listener:Inner", "listener:Outer"}));
}

TEST_F(NotificationCenterTest, AnObserverOfOneSenderHearsOnlyItAndEndsWithIt)
{
    QObject owner, other;
    auto sender = std::make_unique<QObject>();
    // Posts from any other object, and posts with no object, are not heard. Destroying the sender
    // removes the observer even though its owner is still alive.
    center.addObserver(&owner, "Changed", sender.get(), recorder("owner"));
    center.post("Changed", &other);
    center.post("Changed");
    EXPECT_TRUE(heard.isEmpty());
    center.post("Changed", sender.get());
    EXPECT_EQ(heard, QStringList({"owner:Changed"}));

    sender.reset();
    EXPECT_EQ(center.observerCount("Changed"), 0);
}

TEST_F(NotificationCenterTest, AnObserverWithoutOwnerIsRefused)
{
    LogCapture log;
    // A null owner is not registered. The log line quotes the name so the refused call can be
    // found.
    center.addObserver(nullptr, "N", recorder("nobody"));
    center.post("N");
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(log.contains("\"N\""));
}

TEST_F(NotificationCenterTest, APostFromAnotherThreadArrivesLaterOnTheCentersThread)
{
    QObject owner;
    QThread *deliveredOn = nullptr;
    QVariantMap userInfo;
    center.addObserver(&owner, "Done", [&](const Notification &n) {
        deliveredOn = QThread::currentThread();
        userInfo = n.userInfo;
    });
    LogCapture log;
    std::unique_ptr<QThread> worker(QThread::create([this] {
        center.post("Done", nullptr, {{"count", 3}});
    }));
    worker->start();
    worker->wait();
    // The callback has not run after the worker finishes, so the post was queued rather than
    // called on the worker. qWaitFor spins the event loop on this thread until it arrives.
    EXPECT_EQ(deliveredOn, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredOn != nullptr; }, TestSupport::patienceMs));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(userInfo.value("count"), 3);
    EXPECT_TRUE(log.contains("\"Done\""));
}

TEST(NotificationCenterDefault, IsOneCenterForTheWholeProgram)
{
    QObject owner;
    int calls = 0;
    // The name is unique to this test, so other users of the shared center do not hear the post.
    // owner's destruction at the end removes the observer.
    NotificationCenter::defaultCenter().addObserver(&owner, "DefaultCenterTest",
                                                    [&calls](const Notification &) { ++calls; });
    NotificationCenter::defaultCenter().post("DefaultCenterTest");
    EXPECT_EQ(calls, 1);
    // Two calls return the same address, so every caller shares one center.
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

} // namespace
