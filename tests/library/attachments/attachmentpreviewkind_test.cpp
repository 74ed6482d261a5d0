#include "library/attachments/attachmentpreviewkind.h"

#include <gtest/gtest.h>

TEST(AttachmentPreviewKindTest, TheFirstRuleThatFitsDecides)
{
    using Kind = AttachmentPreviewKind::Kind;
    struct Case
    {
        const char *name;
        Kind kind;
    };
    const Case cases[] = {
        {"paper.pdf", Kind::Pdf},
        // The PDF rule compares exactly; a capital PDF is caught by the image rule,
        // which shows its first page as a picture.
        {"SCAN.PDF", Kind::Image},
        {"photo.png", Kind::Image},
        {"PHOTO.JPG", Kind::Image},
        {"scan.tiff", Kind::Image},
        // The audio and video list is matched in lower case.
        {"song.MP3", Kind::Media},
        {"clip.mov", Kind::Media},
        {"clip.M4V", Kind::Media},
        {"page.html", Kind::WebPage},
        {"page.htm", Kind::WebPage},
        // The web-page rule compares exactly too: a capital HTML is shown as text.
        {"PAGE.HTML", Kind::Text},
        {"saved.webarchive", Kind::NotDisplayable},
        {"notes.txt", Kind::Text},
        {"readme.md", Kind::Text},
        {"data.csv", Kind::Text},
        {"letter.rtf", Kind::NotDisplayable},
        {"Doc.rtfd", Kind::NotDisplayable},
        {"archive.zip", Kind::NotDisplayable},
        {"README", Kind::NotDisplayable},
        {".pdf", Kind::NotDisplayable},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentPreviewKind::kindForFileName(c.name), c.kind) << c.name;
}
