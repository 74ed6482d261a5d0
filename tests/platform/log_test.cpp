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

// A line per search hit must not flood the terminal a user started the program from.
TEST(Log, DebugCategoriesStayOffStandardErrorUnlessAskedFor)
{
    if (qEnvironmentVariableIsSet("LOREWICK_DEBUG"))
        GTEST_SKIP() << "LOREWICK_DEBUG is set: debug lines are wanted on standard error here";
    testing::internal::CaptureStderr();
    Log::write(QStringLiteral("lorewick.batchreplace.debug"), QStringLiteral("a hit"));
    Log::write(QStringLiteral("lorewick"), QStringLiteral("a message"));
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "[lorewick] a message\n");

    LogCapture captured; // a sink still hears every line
    Log::write(QStringLiteral("lorewick.batchreplace.debug"), QStringLiteral("a hit"));
    EXPECT_TRUE(captured.contains("a hit"));
}
