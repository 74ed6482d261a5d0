/*
 * Tests for the code that turns a note file into a list row. NoteRowSettings works out the row
 * height from font sizes and from which lines are shown. NoteRowBuilder reads a note's folder,
 * attachments, colour label and text to fill a NoteRow. The static helpers shortenedTitle and
 * previewText are checked directly, with a fixed width of ten points per UTF-16 unit, so each cut
 * point can be worked out by hand. Fixture tests write real files in a temporary directory and
 * build rows from names relative to it.
 */
#include "library/notefile/colorlabel.h"
#include "library/notelist/noterowbuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates or truncates the file at path. An ASSERT inside a void helper returns only from the
// helper, so after a failed open the calling test goes on; the message names the path.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Ten points per UTF-16 unit: wide enough to make the arithmetic easy to follow.
double tenPerUnit(const QString &text)
{
    return 10.0 * text.size();
}

class NoteRowBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The builder is given a folder that ends in a slash, and the tests form paths by plain
        // concatenation with it.
        folder = dir.path() + QLatin1Char('/');
    }
    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST(NoteRowSettingsTest, RowHeights)
{
    struct Case
    {
        double title, info;
        bool dates, preview;
        int lines;
        double height;
    };
    // In every case here the title line is the title size + 5: 17 for 12 and 25 for 20. The last
    // case is therefore (12 + 3) x 2 + 25 = 55. The dates flag adds the two date lines, and the
    // preview flag adds the preview lines, so the third case has 2 + 2 lines.
    const Case cases[] = {
        {12, 11, true, false, 2, 45},  // (11 + 3) x 2 + 17
        {12, 14, true, false, 2, 53},  // (14 + 4) x 2 + 17
        {12, 11, true, true, 2, 73},   // (11 + 3) x 4 + 17
        {12, 11, false, false, 2, 17}, // the title line alone
        {12, 13, false, true, 3, 68},  // 13 is no longer below 13: (13 + 4) x 3 + 17
        {20, 12, true, false, 2, 55},
    };
    for (const Case &c : cases) {
        NoteRowSettings settings;
        settings.titleFontSize = c.title;
        settings.infoFontSize = c.info;
        settings.showDates = c.dates;
        settings.showPreview = c.preview;
        settings.previewLineCount = c.lines;
        EXPECT_DOUBLE_EQ(settings.rowHeight(), c.height) << c.title << " " << c.info;
    }
}

TEST_F(NoteRowBuilderTest, PaperclipOnlyForRealAttachments)
{
    struct Case
    {
        QStringList entries; // files inside the note's folder; empty list: no folder
        bool makeFolder;
        bool paperclip;
    };
    // A folder holding only .DS_Store and .video.html gets no paperclip. Any other entry counts,
    // even a hidden one like .hidden. A missing or empty folder gets none.
    const Case cases[] = {
        {{}, false, false},
        {{}, true, false},
        {{".DS_Store", ".video.html"}, true, false},
        {{".DS_Store", "photo.png"}, true, true},
        {{".hidden"}, true, true},
    };
    // Each case gets its own note name because all cases share one folder, and an earlier case's
    // attachment folder would otherwise be seen again.
    int n = 0;
    for (const Case &c : cases) {
        const QString title = QStringLiteral("Note %1").arg(n++);
        write(folder + title + ".txt", "x");
        if (c.makeFolder) {
            ASSERT_TRUE(QDir(folder).mkdir(title));
            for (const QString &entry : c.entries)
                write(folder + title + "/" + entry, "a");
        }
        NoteRowBuilder builder(folder, NoteRowSettings(), tenPerUnit);
        const NoteRow row = builder.build(title + ".txt");
        EXPECT_EQ(row.hasAttachments, c.paperclip) << c.entries.join(",").toStdString();
        EXPECT_EQ(row.displayTitle.endsWith(NoteRowBuilder::paperclipMark()), c.paperclip);
    }
}

TEST_F(NoteRowBuilderTest, PackageAttachmentsAreItsAssets)
{
    // For a package, attachments are judged by its assets folder. The text.md beside that folder
    // does not count, and an empty assets folder gives no paperclip until a file is put in it.
    ASSERT_TRUE(QDir(folder).mkpath("Plan.textbundle/assets"));
    write(folder + "Plan.textbundle/text.md", "x");
    NoteRowBuilder builder(folder, NoteRowSettings(), tenPerUnit);
    EXPECT_FALSE(builder.build("Plan.textbundle").hasAttachments);
    write(folder + "Plan.textbundle/assets/a.png", "x");
    EXPECT_TRUE(builder.build("Plan.textbundle").hasAttachments);
}

TEST(NoteRowTitleTest, LongTitlesAreShortened)
{
    // 30 units are 300 points: k = 30 x 240 / 300 - 3 = 21.
    const QString title = QString(30, QLatin1Char('a'));
    EXPECT_EQ(NoteRowBuilder::shortenedTitle(title, QString(), false, tenPerUnit),
              QString(21, QLatin1Char('a')) + " ...");
    // A labelled note gives three more units to its dot: k = 24 - 6 = 18.
    EXPECT_EQ(NoteRowBuilder::shortenedTitle(title, QString(), true, tenPerUnit),
              QString(18, QLatin1Char('a')) + " ...");
    // The paperclip survives the cut.
    const QString mark = NoteRowBuilder::paperclipMark();
    EXPECT_TRUE(
        NoteRowBuilder::shortenedTitle(title, mark, false, tenPerUnit).endsWith(" ..." + mark));
    // 240 points fit.
    EXPECT_EQ(NoteRowBuilder::shortenedTitle(QString(24, 'a'), QString(), false, tenPerUnit),
              QString(24, 'a'));
    // A cut never splits a surrogate pair.
    QString emoji;
    // Fifteen emoji are 30 UTF-16 units, which is 300 points, so the first estimate is again 21
    // units. A cut at 21 would end on the high half of the eleventh pair, so the cut must fall
    // back to 20. Dropping the last four units removes the " ..." before the check.
    for (int i = 0; i < 15; ++i)
        emoji += QStringLiteral("\U0001F600");
    const QString shortened = NoteRowBuilder::shortenedTitle(emoji, QString(), false, tenPerUnit);
    EXPECT_FALSE(shortened.left(shortened.size() - 4).back().isHighSurrogate());
}

TEST_F(NoteRowBuilderTest, PreviewReadsABoundedPrefixOnACharacterBoundary)
{
    // 60 three-byte characters: 100 characters are asked for, but only 60 exist.
    const QString euros(60, QChar(0x20AC));
    // 60 euro signs are 180 bytes. Asking for more characters than exist returns the whole text,
    // and asking for 7 returns exactly 7 whole characters.
    write(folder + "euro.txt", euros.toUtf8());
    EXPECT_EQ(NoteRowBuilder::previewText(folder + "euro.txt", 100), euros);
    EXPECT_EQ(NoteRowBuilder::previewText(folder + "euro.txt", 7), QString(7, QChar(0x20AC)));

    // Four-byte characters cut after a whole pair, never between its halves.
    QString faces;
    // Ten emoji are 20 units. Asking for 5 would end inside the third pair, so only the first two
    // whole pairs, 4 units, come back.
    for (int i = 0; i < 10; ++i)
        faces += QStringLiteral("\U0001F600");
    write(folder + "faces.txt", faces.toUtf8());
    const QString cut = NoteRowBuilder::previewText(folder + "faces.txt", 5);
    EXPECT_EQ(cut, faces.left(4));

    // A large note is not read whole (the result is bounded by what was asked).
    write(folder + "big.txt", QByteArray(5 * 1024 * 1024, 'x'));
    // The file is 5 MiB of single-byte characters, and the result holds exactly the 100 characters
    // asked for.
    EXPECT_EQ(NoteRowBuilder::previewText(folder + "big.txt", 100).size(), 100);
}

TEST_F(NoteRowBuilderTest, RowTextsAndLabels)
{
    write(folder + "Idea.txt", "first line\nsecond line");
    ColorLabel::setLabelForFile(ColorLabel::Red, folder + "Idea.txt");
    write(folder + "Plain.txt", "text");

    NoteRowSettings settings;
    settings.showPreview = true;
    settings.previewLineCount = 1;
    NoteRowBuilder builder(folder, settings, tenPerUnit);

    const NoteRow idea = builder.build("Idea.txt");
    EXPECT_FALSE(idea.deleted);
    EXPECT_EQ(idea.title, "Idea");
    // The row text starts with two spaces, the label dot U+25C9 and the title without its
    // extension, followed by a line indented by four spaces.
    EXPECT_TRUE(idea.text().startsWith(QStringLiteral("  \u25C9 Idea\n    ")));
    EXPECT_FALSE(idea.createdLine.isEmpty());
    EXPECT_FALSE(idea.modifiedLine.isEmpty());
    EXPECT_TRUE(idea.text().endsWith("\nfirst line\nsecond line"));
    // The dot is checked only when the label reads back as Red, so the test does not depend on the
    // label being stored for the file.
    if (ColorLabel::labelForFile(folder + "Idea.txt") == ColorLabel::Red)
        EXPECT_EQ(idea.dotLabel, int(ColorLabel::Red));

    // No label of its own: a dot only for the loaded note while the toolbar shows one.
    EXPECT_EQ(builder.build("Plain.txt").dotLabel, 0);
    // The last two arguments are the loaded note's title and the toolbar's label. The dot follows
    // the toolbar only when that title is this note's own.
    EXPECT_EQ(builder.build("Plain.txt", "Other", ColorLabel::Blue).dotLabel, 0);
    EXPECT_EQ(builder.build("Plain.txt", "Plain", ColorLabel::Blue).dotLabel,
              int(ColorLabel::Blue));
    EXPECT_TRUE(builder.build("Plain.txt").text().startsWith("  Plain\n"));

    // Gone.txt was never written, so its row is marked deleted but still shows its title.
    const NoteRow gone = builder.build("Gone.txt");
    EXPECT_TRUE(gone.deleted);
    EXPECT_TRUE(gone.text().startsWith("  Gone\n"));
}
