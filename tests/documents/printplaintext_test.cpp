/*
 * Tests the plain-text print path. Each test resets the standard user defaults, registers the
 * editor and print fall-backs, and writes a few keys. It then builds a print operation from some
 * text, the current settings and an A4 portrait layout with no margins. The assertions read the
 * operation's page layout, its text document's page size, default font and per-block paragraph
 * formats, or print it to a PDF through QPrinter and count the page objects in the file. SetUp
 * must reset before it registers, so the fall-backs sit under an empty store, and TearDown resets
 * again so no written key reaches the next test.
 */
#include "documents/printplaintext.h"
#include "documents/printplaintextdefaults.h"
#include "documents/printsettingkeys.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"
#include "support/testsupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace P = PrintSettingKeys;
namespace E = EditorSettingKeys;

namespace {

// The exact marker text that stands for an unset spacing value.
// ParagraphStyleTakesOnlyTheSetValues shows that "-" without the spaces counts as a set value.
const QString notSet = QStringLiteral(" - ");

QPageLayout a4()
{
    // Zero margins, so any margins found on a built operation must come from the settings and not
    // from the layout passed in.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

// An installed family that is not the standard one, so that a test can tell them apart.
QString installedOtherFamily()
{
    // Families are compared by name. The first public family that differs from the application
    // font's family wins, in the order the font database lists them.
    const QString standard = QGuiApplication::font().family();
    for (const QString &family : QFontDatabase::families()) {
        if (family != standard && !QFontDatabase::isPrivateFamily(family))
            return family;
    }
    // Empty when no second family is installed; callers skip their test on it.
    return QString();
}

// The blocks' paragraph properties, or their absence, the same for every block.
struct ParagraphStyle
{
    // Each member stays empty when the block format lacks the property, so a test can tell "not
    // set" apart from a set value of 0.
    std::optional<qreal> lineHeight;
    std::optional<qreal> indent;
    std::optional<qreal> spacingBefore;
};

ParagraphStyle paragraphStyleOf(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    ParagraphStyle style;
    if (format.hasProperty(QTextFormat::LineHeight)) {
        // Only the fixed-height line distance type is accepted. EXPECT_EQ does not stop the test,
        // so the height is still recorded for the later checks.
        EXPECT_EQ(format.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
        style.lineHeight = format.lineHeight();
    }
    if (format.hasProperty(QTextFormat::TextIndent))
        style.indent = format.textIndent();
    if (format.hasProperty(QTextFormat::BlockTopMargin))
        style.spacingBefore = format.topMargin();
    return style;
}

// Pages of a PDF that Qt wrote: each page object is a dictionary of type /Page.
int pdfPageCount(const QByteArray &pdf)
{
    // Static, so the pattern is built once. The \b keeps "/Type /Pages", the page-tree node, from
    // being counted, because "s" is a word character.
    static const Regex page(QStringLiteral("/Type\\s*/Page\\b"));
    // Latin-1 maps each byte to exactly one character, so the binary streams in the PDF cannot
    // make the conversion fail.
    return int(page.matches(QString::fromLatin1(pdf)).size());
}

} // namespace

class PrintPlainTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        PrintPlainTextDefaults::registerStandardPrintPlainTextDefaults();
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
    UserDefaults &defaults() { return UserDefaults::standard(); }

    // Reads whatever the defaults hold at call time, so tests write their keys first and call this
    // afterwards.
    PrintPlainText::PrintOperation build(const QString &text)
    {
        return PrintPlainText::plainTextPrintOperation(text, PrintPlainText::currentSettings(),
                                                       a4());
    }
};

TEST_F(PrintPlainTextTest, RegistersTheTenFallBacksAndWritesNothing)
{
    const QVariantMap fallBacks = PrintPlainTextDefaults::standardPrintPlainTextDefaults();
    // Ten fall-backs are registered, and only the ones listed below are checked by value.
    EXPECT_EQ(fallBacks.size(), 10);
    // Registration fills only the fall-back layer. The persistent domain, which holds written
    // values, stays empty.
    EXPECT_TRUE(defaults().persistentDomain().isEmpty());

    EXPECT_TRUE(defaults().boolForKey(P::Printer_UseCustomSettings));
    for (const char *key : {P::Printer_PageMargin_Left, P::Printer_PageMargin_Right,
                            P::Printer_PageMargin_Top, P::Printer_PageMargin_Bottom}) {
        EXPECT_EQ(defaults().object(key).typeId(), QMetaType::Double) << key;
        // 72 points is one inch on each side.
        EXPECT_EQ(defaults().doubleForKey(key), 72.0) << key;
    }
    const std::pair<const char *, QString> texts[] = {
        {P::Printer_FontType, QStringLiteral("Helvetica Neue")},
        {P::Printer_FontSize, QStringLiteral("12")},
        {P::Printer_LineHeight, notSet},
        {P::Printer_Paragraph_Height, notSet},
        {P::Printer_Paragraph_Indention, notSet},
    };
    for (const auto &[key, value] : texts) {
        // Texts, not numbers: the pane selects its pop-up items by these titles.
        EXPECT_EQ(defaults().object(key).typeId(), QMetaType::QString) << key;
        EXPECT_EQ(defaults().stringForKey(key), value) << key;
    }
}

TEST_F(PrintPlainTextTest, StoredValueWinsOverTheRegistration)
{
    // These values are written before registering a second time, which shows that a later
    // registration does not overwrite stored values.
    defaults().setString(QStringLiteral("16"), P::Printer_FontSize);
    defaults().setBool(false, P::Printer_UseCustomSettings);
    PrintPlainTextDefaults::registerStandardPrintPlainTextDefaults();
    EXPECT_EQ(defaults().stringForKey(P::Printer_FontSize), QStringLiteral("16"));
    EXPECT_FALSE(defaults().boolForKey(P::Printer_UseCustomSettings));
}

TEST_F(PrintPlainTextTest, FallBacksPrintTwelvePointsOnAnInchOfMarginWithoutParagraphStyle)
{
    const auto operation = build(QStringLiteral("First\nSecond"));

    const QMarginsF margins = operation.pageLayout.margins(QPageLayout::Point);
    // The 72-point fall-backs end up on the layout even though a4() passed no margins.
    EXPECT_EQ(margins, QMarginsF(72, 72, 72, 72));
    // The text runs across the printable width of the paper, in points.
    const QSizeF paper = a4().fullRect(QPageLayout::Point).size();
    // A4 paper minus 72 points on each side, 144 per axis, converted by the editor's point
    // conversion. The document margin is 0, so this is all the room the text has.
    EXPECT_NEAR(operation.document->pageSize().width(),
                EditorDefaults::pixelsForPoints(paper.width() - 144), 0.01);
    EXPECT_NEAR(operation.document->pageSize().height(),
                EditorDefaults::pixelsForPoints(paper.height() - 144), 0.01);
    EXPECT_EQ(operation.document->documentMargin(), 0);

    const QFont font = operation.document->defaultFont();
    // The stored family may not be installed. In that case the test expects the family Qt resolves
    // for the application font.
    const QString expectedFamily = QFontDatabase::hasFamily(QStringLiteral("Helvetica Neue"))
                                       ? QStringLiteral("Helvetica Neue")
                                       : QFontInfo(QGuiApplication::font()).family();
    EXPECT_EQ(font.family(), expectedFamily);
    // The size is compared through fontForSettings rather than with 12 itself, so the test follows
    // whatever point size the editor derives from 12.
    EXPECT_DOUBLE_EQ(font.pointSizeF(),
                     EditorDefaults::fontForSettings(expectedFamily, 12).pointSizeF());
    // The setting keeps its text even where the family is missing.
    EXPECT_EQ(PrintPlainText::currentSettings().fontName, QStringLiteral("Helvetica Neue"));

    for (QTextBlock block = operation.document->begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle style = paragraphStyleOf(block);
        // With all three spacing keys at the " - " marker, no block may carry any of the three
        // properties.
        EXPECT_FALSE(style.lineHeight || style.indent || style.spacingBefore);
    }
}

TEST_F(PrintPlainTextTest, CustomOffUsesTheEditorTypographyAndStandardMargins)
{
    // A family other than the standard one, so a match on it proves the editor key was read.
    const QString family = installedOtherFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "only one font family installed";
    // Custom settings are off, so the print margins and line height written next must be ignored.
    defaults().setBool(false, P::Printer_UseCustomSettings);
    for (const char *key : {P::Printer_PageMargin_Left, P::Printer_PageMargin_Right,
                            P::Printer_PageMargin_Top, P::Printer_PageMargin_Bottom})
        defaults().setDouble(20.0, key);
    defaults().setString(QStringLiteral("30"), P::Printer_LineHeight);
    defaults().setString(family, E::TextViewFontStyle);
    defaults().setInteger(15, E::TextViewFontSize);
    defaults().setInteger(3, E::TextViewLineSpacing);
    defaults().setInteger(7, E::TextViewHeadlineIndention);

    const PrintPlainText::Settings settings = PrintPlainText::currentSettings();
    EXPECT_EQ(settings.fontName, family);
    EXPECT_EQ(settings.fontSize, QStringLiteral("15"));
    // The 20-point print margins are not used; the standard 72 points are used instead.
    EXPECT_EQ(settings.margins, QMarginsF(72, 72, 72, 72));

    const auto operation = build(QStringLiteral("One\nTwo"));
    EXPECT_EQ(operation.pageLayout.margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));
    EXPECT_EQ(operation.document->defaultFont().family(), family);
    EXPECT_DOUBLE_EQ(operation.document->defaultFont().pointSizeF(),
                     EditorDefaults::fontForSettings(family, 15).pointSizeF());
    for (QTextBlock block = operation.document->begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle style = paragraphStyleOf(block);
        // The editor's spacings are numbers, never " - ": all three are set.
        EXPECT_EQ(style.lineHeight, 3.0);
        EXPECT_EQ(style.indent, 7.0);
        EXPECT_EQ(style.spacingBefore, 2.0);
    }
}

TEST_F(PrintPlainTextTest, CustomOnUsesThePrintKeysAndTheirMargins)
{
    const QString family = installedOtherFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "only one font family installed";
    defaults().setString(family, P::Printer_FontType);
    defaults().setString(QStringLiteral("9"), P::Printer_FontSize);
    defaults().setDouble(36.0, P::Printer_PageMargin_Left);
    defaults().setDouble(50.5, P::Printer_PageMargin_Bottom);
    // An uninstalled family name written to the editor key. With custom settings on, it must have
    // no effect.
    defaults().setString(family + QStringLiteral(" Missing"), E::TextViewFontStyle);

    const auto operation = build(QStringLiteral("x"));
    // Only left and bottom were written, so top and right keep their 72-point fall-backs.
    // QMarginsF takes left, top, right, bottom.
    EXPECT_EQ(operation.pageLayout.margins(QPageLayout::Point), QMarginsF(36, 72, 72, 50.5));
    EXPECT_EQ(operation.document->defaultFont().family(), family);
    EXPECT_DOUBLE_EQ(operation.document->defaultFont().pointSizeF(),
                     EditorDefaults::fontForSettings(family, 9).pointSizeF());
}

TEST_F(PrintPlainTextTest, ParagraphStyleTakesOnlyTheSetValues)
{
    struct Row
    {
        const char *lineHeight;
        const char *paragraphHeight;
        const char *indent;
        ParagraphStyle expected;
    };
    // Each row gives the line height, paragraph height and indent texts in that order, but
    // ParagraphStyle lists line height, indent and spacing before. So the indent text lands in
    // indent and the paragraph height lands in spacingBefore: row "4","12","60" expects {4, 60,
    // 12}.
    const Row rows[] = {
        {" - ", " - ", " - ", {}},
        {"2", " - ", "20", {2.0, 20.0, std::nullopt}},
        {" - ", "7", " - ", {std::nullopt, std::nullopt, 7.0}},
        {"4", "12", "60", {4.0, 60.0, 12.0}},
        // Not a number: counts as 0, and is still a set value.
        {"abc", " - ", " - ", {0.0, std::nullopt, std::nullopt}},
        // Only the exact marker means "not set".
        {"-", " - ", " - ", {0.0, std::nullopt, std::nullopt}},
    };
    for (const Row &row : rows) {
        defaults().setString(QString::fromLatin1(row.lineHeight), P::Printer_LineHeight);
        defaults().setString(QString::fromLatin1(row.paragraphHeight), P::Printer_Paragraph_Height);
        defaults().setString(QString::fromLatin1(row.indent), P::Printer_Paragraph_Indention);
        // Two line breaks give three blocks, the middle one empty, and the empty block must be
        // styled like the others.
        const auto operation = build(QStringLiteral("Alpha\n\nGamma"));
        int blocks = 0;
        for (QTextBlock block = operation.document->begin(); block.isValid();
             block = block.next(), ++blocks) {
            const ParagraphStyle style = paragraphStyleOf(block);
            // Names the row and the block number, so a failure shows which case broke.
            const QString where =
                QStringLiteral("%1/%2/%3 block %4")
                    .arg(QLatin1String(row.lineHeight), QLatin1String(row.paragraphHeight),
                         QLatin1String(row.indent))
                    .arg(blocks);
            EXPECT_EQ(style.lineHeight, row.expected.lineHeight) << where.toStdString();
            EXPECT_EQ(style.indent, row.expected.indent) << where.toStdString();
            EXPECT_EQ(style.spacingBefore, row.expected.spacingBefore) << where.toStdString();
        }
        // The document must hold exactly the three blocks of "Alpha\n\nGamma".
        EXPECT_EQ(blocks, 3);
    }
}

TEST_F(PrintPlainTextTest, TextViewIsCopiedAsPlainTextBlackOnWhite)
{
    // The editor's colours must not reach the paper.
    defaults().setObject(ArchivedValues::archiveObject(QVariant::fromValue(QColor(Qt::yellow))),
                         E::TextViewFontColor);
    // A black background with yellow text, and the custom-background flag on, so a leak of either
    // colour into the print would show.
    defaults().setObject(ArchivedValues::archiveObject(QVariant::fromValue(QColor(Qt::black))),
                         E::TextViewBackgroundColor);
    defaults().setBool(true, E::TextPref_UseCustomEditorBackgroundColor);
    // Both settings paths, custom on and custom off, must strip the formatting the same way.
    for (const bool custom : {true, false}) {
        defaults().setBool(custom, P::Printer_UseCustomSettings);
        QTextEdit editor;
        // Inline colours, bold, italic, underline, a tab and non-ASCII characters; only the text
        // may reach the print.
        editor.setHtml(QStringLiteral("<p style='color:red; background:navy'><b>Bold</b>"
                                      " and <i>tab\there</i></p><p><u>Zwölf</u> ✓</p>"));
        const auto operation = PrintPlainText::plainTextPrintOperationForTextview(&editor);
        QTextDocument &document = *operation.document;

        // The text, tab and non-ASCII characters included, must match character for character.
        EXPECT_EQ(document.toPlainText(), editor.toPlainText());
        EXPECT_EQ(operation.text, editor.toPlainText());
        // The root frame is painted white whatever the editor's background colour is.
        EXPECT_EQ(document.rootFrame()->frameFormat().background().color(), QColor(Qt::white));
        int fragments = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it, ++fragments) {
                const QTextCharFormat format = it.fragment().charFormat();
                // ASSERT stops at the first fragment without an explicit foreground, since the
                // colour check below would then mean nothing.
                ASSERT_TRUE(format.hasProperty(QTextFormat::ForegroundBrush));
                EXPECT_EQ(format.foreground().color(), QColor(Qt::black));
                EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush));
                EXPECT_FALSE(format.hasProperty(QTextFormat::FontWeight));
                EXPECT_FALSE(format.fontUnderline());
            }
        }
        // Keeps an empty document from passing the loop without checking anything.
        EXPECT_GT(fragments, 0);
    }
}

TEST_F(PrintPlainTextTest, MarginsThatLeaveNoPageFallBackToTheStandardOnes)
{
    struct Row
    {
        double left, top, right, bottom;
        QMarginsF expected;
    };
    // Rows give left, top, right, bottom. All-zero margins are kept and a negative one is clamped
    // to 0. Margins that leave no page fall back to 72 on every side: 300 + 300 exceeds A4's width
    // of about 595 points, and 5000 exceeds its height.
    const Row rows[] = {
        {0, 0, 0, 0, QMarginsF(0, 0, 0, 0)},
        {-30, 10, 10, 10, QMarginsF(0, 10, 10, 10)},
        {300, 72, 300, 72, QMarginsF(72, 72, 72, 72)},
        {72, 5000, 72, 72, QMarginsF(72, 72, 72, 72)},
    };
    for (const Row &row : rows) {
        defaults().setDouble(row.left, P::Printer_PageMargin_Left);
        defaults().setDouble(row.top, P::Printer_PageMargin_Top);
        defaults().setDouble(row.right, P::Printer_PageMargin_Right);
        defaults().setDouble(row.bottom, P::Printer_PageMargin_Bottom);
        const auto operation = build(QStringLiteral("text"));
        // Only the left value is streamed, which is enough to tell the rows apart because each
        // row's left differs.
        EXPECT_EQ(operation.pageLayout.margins(QPageLayout::Point), row.expected) << row.left;
        // Even a layout that fell back must yield at least one page.
        EXPECT_GE(operation.document->pageCount(), 1);
    }
}

TEST_F(PrintPlainTextTest, PdfHasThePagesOfTheDocument)
{
    QStringList lines;
    // 150 lines of about sixty characters, enough for more than one A4 page at both sizes below.
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Line %1 of a note long enough to need more than one page.").arg(i);
    const QString text = lines.join(QLatin1Char('\n'));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    int previousPages = 0;
    // The larger font must give more pages than the smaller one, and each size is checked against
    // its own PDF.
    for (const char *size : {"10", "20"}) {
        defaults().setString(QString::fromLatin1(size), P::Printer_FontSize);
        const auto operation = build(text);
        const int pages = operation.document->pageCount();
        // previousPages starts at 0, so the first size only has to produce a page.
        EXPECT_GT(pages, previousPages) << size;
        previousPages = pages;

        const QString path = folder.filePath(QStringLiteral("note%1.pdf").arg(size));
        // The printer gets the same margin-free A4 layout as a4(), so its paper matches the one
        // the document was built for.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageLayout(a4());
        PrintPlainText::print(operation, printer);
        // The number of page objects in the PDF must equal the document's pageCount.
        EXPECT_EQ(pdfPageCount(TestSupport::readFile(path)), pages) << size;
    }
    // At 20 points the note spans several pages, so the page count is actually exercised.
    EXPECT_GT(previousPages, 1);
}

TEST_F(PrintPlainTextTest, OtherPaperInThePrinterLaysTheTextOutAgain)
{
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    const auto operation = build(lines.join(QLatin1Char('\n')));
    // Built again from the same text and settings on A4 turned to landscape, to learn how many
    // pages the turned paper needs.
    const auto landscape = PrintPlainText::plainTextPrintOperation(
        operation.text, operation.settings,
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    // Fewer lines fit on a page turned sideways.
    ASSERT_GT(landscape.document->pageCount(), operation.document->pageCount());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("turned.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The printer gets landscape paper while the operation was built for portrait.
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    // The PDF must have the landscape page count, so print is expected to lay the text out again
    // for the printer's paper.
    PrintPlainText::print(operation, printer);
    EXPECT_EQ(pdfPageCount(TestSupport::readFile(path)), landscape.document->pageCount());
    // Printing also puts the settings' 72-point margins on the printer's layout.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));
}
