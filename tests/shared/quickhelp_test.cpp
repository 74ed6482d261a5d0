/*
 * Checks quick help in three parts. First, a numeric tag maps to a JSON file in the bundle's
 * QuickHelp folder; its texts are taken in German or else in English, and an error entry is given
 * when the tag is unknown or its file is missing or broken. Second, edge names map to popover
 * sides. Third, the popover is placed beside its control and kept on the screen, shows the entry
 * for the button clicked, and asks the shared HelpRequest for the detail page. ScratchBundle
 * points the resources variable at a temporary folder for files the real bundle must not hold.
 */
#include "platform/bundle.h"
#include "platform/log.h"
#include "shared/helprequest.h"
#include "shared/quickhelp.h"
#include "shared/window/quickhelppopover.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Reads a bundled help file straight from disk, so the tests compare against the file's own texts
// instead of repeating them.
QJsonObject bundledEntry(const QString &name)
{
    const QString path =
        Bundle::pathForResource(name, QStringLiteral("txt"), QStringLiteral("QuickHelp"));
    return QJsonDocument::fromJson(TestSupport::readFile(path)).object();
}

// A bundle of our own for the cases the real one must not have.
class ScratchBundle
{
public:
    ScratchBundle()
    {
        // The old value is kept so that the destructor can put it back.
        previous_ = qgetenv("LOREWICK_RESOURCES");
        qputenv("LOREWICK_RESOURCES", dir_.path().toUtf8());
    }
    ~ScratchBundle()
    {
        // An empty saved value is treated as unset, so a variable that was set to an empty string
        // comes back unset.
        if (previous_.isEmpty())
            qunsetenv("LOREWICK_RESOURCES");
        else
            qputenv("LOREWICK_RESOURCES", previous_);
    }
    void write(const QString &name, const QByteArray &json)
    {
        // Files are written under QuickHelp with a txt extension, the same layout bundledEntry
        // reads from.
        TestSupport::writeFile(dir_.filePath(QStringLiteral("QuickHelp/") + name + ".txt"), json);
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace

TEST(QuickHelp, TagGivesTheEntryOfItsFileInTheUiLanguage)
{
    const QJsonObject file = bundledEntry(QStringLiteral("Prefs_Typo_SpellingSuggestions"));
    ASSERT_FALSE(file.isEmpty());
    struct Case
    {
        const char *language;
        const char *texts;
    };
    // German stays German; every other language reads English.
    for (const Case &c : {Case{"de", "de"}, Case{"en", "en"}, Case{"fr", "en"}, Case{"", "en"}}) {
        SCOPED_TRACE(c.language);
        const QuickHelp help{QString::fromLatin1(c.language)};
        // Tag 402 is the spelling-suggestions help file read above.
        const QuickHelpEntry entry = help.contentsForID(402);
        const QJsonObject texts = file.value(QLatin1String(c.texts)).toObject();
        EXPECT_EQ(entry.title, texts.value("title").toString());
        EXPECT_EQ(entry.text, texts.value("text").toString());
        EXPECT_FALSE(entry.title.isEmpty());
        EXPECT_EQ(entry.detail, QStringLiteral("Spelling"));
        // Detail and edge sit outside the per-language objects, so they are the same whatever the
        // language.
        EXPECT_EQ(entry.edge, file.value("edge").toString());
    }
    // The two languages must really differ, or the German case could pass while reading English.
    EXPECT_NE(QuickHelp(QStringLiteral("de")).contentsForID(402).title,
              QuickHelp(QStringLiteral("en")).contentsForID(402).title);
}

TEST(QuickHelp, MissingOrBrokenFileGivesTheErrorEntryWithoutDetail)
{
    ScratchBundle bundle;
    // A truncated JSON object: the file exists, but it cannot be parsed.
    bundle.write(QStringLiteral("Prefs_NormPages"), "{ \"en\": { \"title\": ");
    bundle.write(QStringLiteral("Prefs_Editor_IBeam"),
                 R"({"en":{"title":"T","text":"X"},"edge":"left","detail":"EditorSettings"})");
    LogCapture log;
    const QuickHelp help(QStringLiteral("de"));
    // 401: listed, no file; 999: not listed; 501: a file that is not JSON.
    for (const int tag : {401, 999, 501}) {
        SCOPED_TRACE(tag);
        const QuickHelpEntry entry = help.contentsForID(tag);
        EXPECT_EQ(entry.title, QStringLiteral("Error"));
        EXPECT_EQ(entry.text, QStringLiteral("Quickhelp not found"));
        EXPECT_TRUE(entry.detail.isEmpty());
        EXPECT_EQ(entry.edge, QStringLiteral("top"));
    }
    // The unparseable file is logged as a JSON error.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR Json")));
    // A file without the German texts shows the English ones rather than nothing.
    const QuickHelpEntry english = help.contentsForID(301);
    EXPECT_EQ(english.title, QStringLiteral("T"));
    EXPECT_EQ(english.detail, QStringLiteral("EditorSettings"));
}

TEST(QuickHelp, EdgeTable)
{
    // Names match exactly and case-sensitively; any other name, the empty one included, gives
    // Right.
    const struct
    {
        const char *edge;
        QuickHelp::Edge expected;
    } cases[] = {
        {"top", QuickHelp::Edge::Top},      {"bottom", QuickHelp::Edge::Bottom},
        {"left", QuickHelp::Edge::Left},    {"right", QuickHelp::Edge::Right},
        {"", QuickHelp::Edge::Right},       {"Top", QuickHelp::Edge::Right},
        {"middle", QuickHelp::Edge::Right},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(QuickHelp::edgeFor(QString::fromLatin1(c.edge)), c.expected);
    }
}

TEST(QuickHelpPopover, PlacesThePopoverOnItsEdgeAndOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QRect control(400, 300, 20, 20);
    const QSize size(200, 100);
    // The placement gives the top-left corner, and the box adds the popover's size to it.
    const auto box = [&](QuickHelp::Edge edge, const QRect &at = QRect(400, 300, 20, 20)) {
        return QRect(QuickHelpPopover::placement(at, size, edge, screen), size);
    };
    EXPECT_LE(box(QuickHelp::Edge::Top).bottom(), control.top());
    EXPECT_GE(box(QuickHelp::Edge::Bottom).top(), control.bottom());
    EXPECT_LE(box(QuickHelp::Edge::Left).right(), control.left());
    EXPECT_GE(box(QuickHelp::Edge::Right).left(), control.right());
    for (const QuickHelp::Edge edge : {QuickHelp::Edge::Top, QuickHelp::Edge::Bottom}) {
        // Centred on the control (QRect's centre rounds down).
        EXPECT_LE(qAbs(box(edge).center().x() - control.center().x()), 1);
    }
    // A control at the screen's corner: the popover stays on the screen.
    for (const QuickHelp::Edge edge : {QuickHelp::Edge::Top, QuickHelp::Edge::Left,
                                       QuickHelp::Edge::Right, QuickHelp::Edge::Bottom}) {
        // The top-right and bottom-left corners force clamping on every edge.
        EXPECT_TRUE(screen.contains(box(edge, QRect(990, 0, 10, 10))));
        EXPECT_TRUE(screen.contains(box(edge, QRect(0, 790, 10, 10))));
    }
}

TEST(QuickHelpPopover, ButtonShowsItsEntryAndDetailAsksForThePage)
{
    QWidget pane;
    auto *control = new QWidget(&pane);
    auto *layout = new QVBoxLayout(&pane);
    layout->addWidget(control);
    QuickHelpPopover popover(&pane, QStringLiteral("de"));
    QToolButton *button = popover.attachButton(402, control);
    ASSERT_NE(button, nullptr);
    // The button stands beside the control, in the control's place.
    EXPECT_EQ(button->parentWidget(), control->parentWidget());
    // The tag is kept as a property on the button, so that a click knows which entry to show.
    EXPECT_EQ(button->property(QuickHelpPopover::tagProperty).toInt(), 402);
    pane.show();

    std::optional<QString> asked;
    QObject receiver;
    // receiver is the connection's context, so the connection ends with the test and the lambda
    // cannot write to asked after it is gone.
    QObject::connect(&HelpRequest::shared(), &HelpRequest::pageAsked, &receiver,
                     [&](const QString &page) { asked = page; });

    LogCapture log;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(popover.isVisible());
    // Each click on a help button logs its tag.
    EXPECT_TRUE(log.contains(QStringLiteral("Quick_Help-ID 402")));
    const QuickHelpEntry expected = QuickHelp(QStringLiteral("de")).contentsForID(402);
    const auto *title = popover.findChild<QLabel *>(QStringLiteral("textfield_Title"));
    const auto *contents = popover.findChild<QLabel *>(QStringLiteral("textview_Contents"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), expected.title);
    auto *detail = popover.findChild<QPushButton *>(QStringLiteral("button_ShowDetailHelp"));
    ASSERT_NE(contents, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(contents->text(), expected.text);
    ASSERT_TRUE(detail->isEnabled());
    // The detail button asks for the entry's detail page through HelpRequest and closes the
    // popover.
    QTest::mouseClick(detail, Qt::LeftButton);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(*asked, QStringLiteral("Spelling"));
    EXPECT_FALSE(popover.isVisible());

    // A tag without an entry: the error texts, and no page to ask for.
    auto *stray = popover.makeButton(4711, &pane);
    QTest::mouseClick(stray, Qt::LeftButton);
    EXPECT_EQ(title->text(), QStringLiteral("Error"));
    EXPECT_FALSE(detail->isEnabled());
    popover.close();
}
