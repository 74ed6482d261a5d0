/*
 * Checks the table that links each export format's tag to its name and to what picking it asks of
 * the window: whether the per-note choice stays open, whether all notes must go into one document,
 * whether book details show, and whether the document is a folder.
 */
#include "documents/exportformat.h"

#include <gtest/gtest.h>

TEST(ExportFormat, TagsFormatsAndWhatEachAsksOfTheOtherChoices)
{
    struct Row
    {
        int tag;
        const char *format;
        bool choiceEnabled;
        bool forcesJoined;
        bool bookDetails;
        bool folder;
    };
    // Tag 6 (epub) is the only row that turns the choice off, forces one document and shows book
    // details; rtfd and textbundle alone make folders.
    const Row rows[] = {
        {0, "txt", true, false, false, false},       {1, "doc", true, false, false, false},
        {2, "rtf", true, false, false, false},       {3, "rtfd", true, false, false, true},
        {4, "html", true, false, false, false},      {5, "pdf", true, false, false, false},
        {6, "epub", false, true, true, false},       {7, "odt", true, false, false, false},
        {8, "textbundle", true, false, false, true}, {9, "textpack", true, false, false, false},
    };
    ASSERT_EQ(ExportFormat::formats().size(), ExportFormat::count);
    for (const Row &row : rows) {
        EXPECT_EQ(ExportFormat::formatForTag(row.tag), row.format);
        EXPECT_EQ(ExportFormat::tagForFormat(row.format), row.tag);
        const ExportFormat::Options options = ExportFormat::optionsForTag(row.tag);
        EXPECT_EQ(options.choiceEnabled, row.choiceEnabled) << row.format;
        EXPECT_EQ(options.forcesJoined, row.forcesJoined) << row.format;
        EXPECT_EQ(options.showsBookDetails, row.bookDetails) << row.format;
        EXPECT_EQ(ExportFormat::makesFolder(row.format), row.folder) << row.format;
    }
    // An unknown tag gives txt, while an unknown name gives -1.
    EXPECT_EQ(ExportFormat::formatForTag(42), "txt");
    EXPECT_EQ(ExportFormat::tagForFormat("docx"), -1);
}
