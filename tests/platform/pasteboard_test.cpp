#include "platform/window/pasteboard.h"

#include <gtest/gtest.h>

namespace {

// Runs every test once against the in-memory store and once against the
// offscreen platform's clipboard, which behaves like the desktop's within one
// process.
class PasteboardTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override { Pasteboard::setInMemory(GetParam()); }
    void TearDown() override { Pasteboard::setInMemory(false); }
    Pasteboard &pasteboard = Pasteboard::general();
};

} // namespace

TEST_P(PasteboardTest, TextReplacesWhatWasThere)
{
    pasteboard.setFilePaths({QStringLiteral("/tmp/a.txt")});
    pasteboard.setText(QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F600"));
    EXPECT_EQ(pasteboard.text(), QString::fromUtf16(u"Gr\u00fc\u00dfe \U0001F600"));
    EXPECT_TRUE(pasteboard.filePaths().isEmpty());
    EXPECT_TRUE(pasteboard.html().isNull());
    EXPECT_EQ(pasteboard.types(), QStringList{QStringLiteral("text/plain")});
}

TEST_P(PasteboardTest, HtmlComesWithItsPlainText)
{
    pasteboard.setHtml(QStringLiteral("<p>a &amp; b</p>"), QStringLiteral("a & b"));
    EXPECT_EQ(pasteboard.html(), QStringLiteral("<p>a &amp; b</p>"));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("a & b"));
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/html")), QByteArray("<p>a &amp; b</p>"));
}

TEST_P(PasteboardTest, FilePathsKeepTheirOrderAndOddCharacters)
{
    const QStringList paths = {QStringLiteral("/tmp/b note.md"), QStringLiteral("/tmp/a,#%1.txt"),
                               QString::fromUtf16(u"/tmp/\u00fcber.textbundle")};
    pasteboard.setFilePaths(paths);
    EXPECT_EQ(pasteboard.filePaths(), paths);
    EXPECT_EQ(pasteboard.text(), paths.join(QLatin1Char('\n')));
}

TEST_P(PasteboardTest, OnlyLocalFilesCountAsFilePaths)
{
    pasteboard.setUrls({QUrl(QStringLiteral("https://example.org/x")),
                        QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    EXPECT_EQ(pasteboard.urls().size(), 2);
    EXPECT_EQ(pasteboard.filePaths(), QStringList{QStringLiteral("/tmp/x")});
    pasteboard.setText(QStringLiteral("/tmp/x"));
    EXPECT_TRUE(pasteboard.filePaths().isEmpty());
}

TEST_P(PasteboardTest, PrivateDataAlongsideText)
{
    Pasteboard::Contents contents;
    contents.data.insert(QStringLiteral("application/x-lorewick-rows"),
                         QByteArray("\x00\x01\xff", 3));
    contents.text = QStringLiteral("one row");
    pasteboard.setContents(contents);
    EXPECT_EQ(pasteboard.data(QStringLiteral("application/x-lorewick-rows")),
              QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("one row"));
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("application/x-lorewick-rows")));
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
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteboardTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "InMemory" : "Clipboard";
                         });

TEST(Pasteboard, InMemoryModeDoesNotTouchTheClipboard)
{
    Pasteboard::general().setText(QStringLiteral("on the clipboard"));
    Pasteboard::setInMemory(true);
    EXPECT_TRUE(Pasteboard::general().contents().isEmpty());
    Pasteboard::general().setText(QStringLiteral("in memory"));
    Pasteboard::setInMemory(false);
    EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("on the clipboard"));
}
