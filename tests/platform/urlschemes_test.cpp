#include "platform/window/urlschemes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The switches as the web engine reads QTWEBENGINE_CHROMIUM_FLAGS: split at blanks
// outside double quotes, the quotes themselves dropped.
QStringList engineReads(const QByteArray &flags)
{
    QStringList switches;
    QString current;
    bool quoted = false;
    bool started = false;
    for (const QChar c : QString::fromUtf8(flags)) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            started = true;
        } else if (c.isSpace() && !quoted) {
            if (started)
                switches << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        switches << current;
    return switches;
}

} // namespace

// The user's own switches stay, and ours follow each as one switch of its own: a
// quote the user left open does not swallow them.
TEST(UrlSchemesTest, TheEnginesSwitchesKeepTheUsersAndEndWithOurs)
{
    const QStringList ours = {
        QStringLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"),
        QStringLiteral("--proxy-server=socks5://255.255.255.255:9"),
        QStringLiteral("--proxy-bypass-list=<-loopback>"),
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
        QStringLiteral("--js-flags=--max-old-space-size=512")};
    struct Row
    {
        const char *user;
        QStringList userReads;
    };
    const Row rows[] = {
        {"", {}},
        {"--disable-gpu", {QStringLiteral("--disable-gpu")}},
        {"--disable-gpu  --lang=de ",
         {QStringLiteral("--disable-gpu"), QStringLiteral("--lang=de")}},
        {"--user-agent=\"a b\" --disable-gpu",
         {QStringLiteral("--user-agent=a b"), QStringLiteral("--disable-gpu")}},
        {"--disable-gpu --user-agent=\"a b",
         {QStringLiteral("--disable-gpu"), QStringLiteral("--user-agent=a b")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.user);
        EXPECT_EQ(engineReads(UrlSchemes::engineFlags(QByteArray(row.user))), row.userReads + ours);
    }
}
