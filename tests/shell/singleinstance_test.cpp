#include "shell/singleinstance.h"

#include <QCoreApplication>
#include <QSignalSpy>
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
