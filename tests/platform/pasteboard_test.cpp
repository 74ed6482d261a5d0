/*
 * Checks Pasteboard::general() in two modes, an in-memory store and the platform clipboard, by
 * running each parameterized test once per mode. Setting text, HTML, URLs or raw typed data
 * replaces the earlier contents, and types lists the formats now present. changeCount rises with
 * each change. A separate test checks that in-memory mode leaves the clipboard's own contents
 * untouched.
 */
#include "platform/window/pasteboard.h"

#include <gtest/gtest.h>

namespace {

// Runs every test once against the in-memory store and once against the
// offscreen platform's clipboard, which behaves like the desktop's within one
// process.
class PasteboardTest : public testing::TestWithParam<bool>
{
protected:
    // The parameter turns in-memory mode on or off. TearDown always restores clipboard mode, so
    // tests outside this suite start from the clipboard.
    void SetUp() override { Pasteboard::setInMemoryForTesting(GetParam()); }
    void TearDown() override { Pasteboard::setInMemoryForTesting(false); }
    // The reference is bound before SetUp switches the mode, so the switch must act on the object
    // that general() has already returned.
    Pasteboard &pasteboard = Pasteboard::general();
};

} // namespace

TEST_P(PasteboardTest, TextReplacesWhatWasThere)
{
    // The URLs set here are gone after setText, which shows that setting text replaces everything
    // rather than adding to it.
    pasteboard.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    pasteboard.setText(QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F600"));
    EXPECT_EQ(pasteboard.text(), QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F600"));
    EXPECT_TRUE(pasteboard.urls().isEmpty());
    EXPECT_TRUE(pasteboard.html().isNull());
    EXPECT_EQ(pasteboard.types(), QStringList{QStringLiteral("text/plain")});
}

TEST_P(PasteboardTest, HtmlComesWithItsPlainText)
{
    pasteboard.setHtml(QStringLiteral("<p>a &amp; b</p>"), QStringLiteral("a & b"));
    EXPECT_EQ(pasteboard.html(), QStringLiteral("<p>a &amp; b</p>"));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("a & b"));
    // The HTML can also be read as raw bytes under its MIME type.
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/html")), QByteArray("<p>a &amp; b</p>"));
}

TEST_P(PasteboardTest, UrlsKeepTheirOrderAndOddCharacters)
{
    // The URLs include a space, comma, hash, percent sign and a non-ASCII letter. They must come
    // back equal and in the same order.
    const QList<QUrl> urls = {
        QUrl(QStringLiteral("https://example.org/x")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/b note.md")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/a,#%1.txt")),
        QUrl::fromLocalFile(QString::fromUtf16(u"/tmp/\u00fcber.textbundle"))};
    pasteboard.setUrls(urls);
    EXPECT_EQ(pasteboard.urls(), urls);
    pasteboard.setText(QStringLiteral("/tmp/x"));
    EXPECT_TRUE(pasteboard.urls().isEmpty());
}

TEST_P(PasteboardTest, PrivateDataAlongsideText)
{
    Pasteboard::Contents contents;
    // The length argument is needed because the bytes start with a NUL and would otherwise be cut
    // to nothing.
    contents.data.insert(QStringLiteral("application/x-lorewick-rows"),
                         QByteArray("\x00\x01\xff", 3));
    contents.text = QStringLiteral("one row");
    pasteboard.setContents(contents);
    EXPECT_EQ(pasteboard.data(QStringLiteral("application/x-lorewick-rows")),
              QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("one row"));
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("application/x-lorewick-rows")));
    // A type that was never set reads back as a null array rather than an empty one.
    EXPECT_TRUE(pasteboard.data(QStringLiteral("application/x-other")).isNull());
}

TEST_P(PasteboardTest, EmptyTextIsPresentAndClearingRemovesEverything)
{
    const int before = pasteboard.changeCount();
    pasteboard.setText(QString());
    EXPECT_FALSE(pasteboard.text().isNull());
    EXPECT_TRUE(pasteboard.text().isEmpty());
    pasteboard.clearContents();
    EXPECT_TRUE(pasteboard.contents().isEmpty());
    EXPECT_TRUE(pasteboard.types().isEmpty());
    // Each change counts once: setText with an empty string and clearContents together add 2.
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteboardTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             // Names the two runs InMemory and Clipboard in test output instead of
                             // by index.
                             return info.param ? "InMemory" : "Clipboard";
                         });

TEST(Pasteboard, InMemoryModeDoesNotTouchTheClipboard)
{
    // This runs in clipboard mode, because the suite's TearDown leaves it that way. Text written
    // after switching to in-memory mode does not reach the clipboard, which still holds the first
    // text after switching back.
    Pasteboard::general().setText(QStringLiteral("on the clipboard"));
    Pasteboard::setInMemoryForTesting(true);
    EXPECT_TRUE(Pasteboard::general().contents().isEmpty());
    Pasteboard::general().setText(QStringLiteral("in memory"));
    Pasteboard::setInMemoryForTesting(false);
    EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("on the clipboard"));
}
