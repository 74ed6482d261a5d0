#include "platform/log.h"

#include <QThread>

#include <gtest/gtest.h>

TEST(ThreadLogCapture, CollectsOnlyItsOwnThreadsLinesInnermostFirst)
{
    LogCapture all; // keeps the lines off standard error
    ThreadLogCapture outer;
    Log::message("one");
    {
        ThreadLogCapture inner;
        Log::message("two");
        QThread *other = QThread::create([] { Log::message("elsewhere"); });
        other->start();
        other->wait();
        delete other;
        EXPECT_EQ(inner.messages(), QStringList{"two"});
    }
    Log::message("three");
    EXPECT_EQ(outer.messages(), (QStringList{"one", "three"}));
    // Captured lines are logged as usual too.
    EXPECT_TRUE(all.contains("elsewhere"));
    EXPECT_TRUE(all.contains("two"));
}
