#include "library/attachmentpreviewpanel.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::writeFile;

TEST(AttachmentPreviewPanelTest, TextIsReadWholeCharactersOnlyAndShownEscaped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    // "aé" is three bytes: cut after two, the "é" is left out whole.
    writeFile(path, QByteArray("a\xC3\xA9z"));
    bool truncated = false;
    EXPECT_EQ(AttachmentPreviewPanel::readText(path, 2, &truncated), "a");
    EXPECT_TRUE(truncated);
    EXPECT_EQ(AttachmentPreviewPanel::readText(path, 100, &truncated), QString::fromUtf8("aéz"));
    EXPECT_FALSE(truncated);

    const QString page = AttachmentPreviewPanel::textPage("<script>alert(1)</script> & more", true);
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more"));
}
