#include "shell/singleinstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

TEST(SingleInstanceTest, ASecondLaunchAsksTheFirstToComeForward)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(activations.wait(2000));
    EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstanceTest, ALeftOverSocketOfACrashedRunDoesNotBlockStartUp)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        SingleInstance crashed(name);
        ASSERT_TRUE(crashed.becomePrimary());
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.becomePrimary());
}

TEST(SingleInstanceTest, ALaunchHandsOnWhatItWasStartedFor)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy toggles(&first, &SingleInstance::togglePopoverRequested);
    QSignalSpy urls(&first, &SingleInstance::urlReceived);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    const QString address = QString::fromUtf8(
        "lorewick://webnote?TabrelImportSeperatorT\nwo lines TabrelImportSeperator"
        "https%3A%2F%2Fexample.org%2FTabrelImportSeperatorGr%C3%BC%C3%9Fe ü");
    const QList<SingleInstance::Request> requests = SingleInstance::requestsFromArguments(
        {"--toggle-popover", "--unknown", "/some/file.txt", address, "https://example.org/"});
    ASSERT_EQ(requests.size(), 2);
    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary(requests));
    EXPECT_TRUE(urls.wait(5000) || urls.count() == 1);
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.first().first().toString(), address);
    EXPECT_EQ(toggles.count(), 1);
    EXPECT_EQ(activations.count(), 0);
}

TEST(SingleInstanceTest, LinesThatAreNoRequestAreIgnored)
{
    for (const QByteArray &line :
         {QByteArray("activate please\n"), QByteArray("open-url https://example.org/\n"),
          QByteArray("toggle-popover")}) {
        EXPECT_FALSE(SingleInstance::decode(line).has_value()) << line.constData();
    }
    const SingleInstance::Request request{SingleInstance::Request::Kind::OpenUrl, "lorewick:a\nb"};
    const QByteArray encoded = SingleInstance::encode(request);
    EXPECT_EQ(encoded.count('\n'), 1);
    EXPECT_EQ(SingleInstance::decode(encoded), request);
}

// A sender that never ends its line is cut off instead of filling the memory.
TEST(SingleInstanceTest, AnEndlessLineIsCutOff)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QLocalSocket flood;
    flood.connectToServer(name);
    ASSERT_TRUE(flood.waitForConnected(2000));
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 8 && flood.state() == QLocalSocket::ConnectedState; ++i) {
        flood.write(chunk);
        flood.waitForBytesWritten(2000);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 10000));
    // The server still answers launches afterwards.
    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(activations.wait(5000));
}

// A request may open a dialog (a web note asks before it is added), whose event loop
// runs while the launch that sent it hangs up. The requests after it still arrive,
// and nothing touches the socket that is gone.
TEST(SingleInstanceTest, ADialogOpenedForARequestDoesNotLoseTheNextOne)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy toggles(&first, &SingleInstance::togglePopoverRequested);
    int urls = 0;
    QObject::connect(&first, &SingleInstance::urlReceived, &first, [&urls] {
        ++urls;
        // Stands in for the modal question: an event loop of its own, deleting what
        // was let go of meanwhile.
        QTest::qWait(300);
    });
    const QList<SingleInstance::Request> requests = SingleInstance::requestsFromArguments(
        {"lorewick://webnote?TabrelImportSeperatortTabrelImportSeperatorhttps%3A%2F%2Fexample.org"
         "TabrelImportSeperatortext",
         "--toggle-popover"});
    ASSERT_EQ(requests.size(), 2);
    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary(requests));
    EXPECT_TRUE(toggles.wait(5000) || toggles.count() == 1);
    EXPECT_EQ(urls, 1);
    EXPECT_EQ(toggles.count(), 1);
}
