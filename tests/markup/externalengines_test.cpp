// One note through each of the bundle's conversion scripts and each MultiMarkdown
// engine, with the real interpreters. CI installs them; a machine without one
// skips only the tests that need it.
#include "markup/conversiondriver.h"
#include "markup/platformpolicy.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A path counts only when it names a regular file with execute permission, so a directory whose
// search bit is set does not pass.
bool isExecutable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// One row of the script table: the language key is also what the driver is asked to convert as,
// and the test name built from it.
struct ScriptCase
{
    const char *language;
    const char16_t *note;
    const char16_t *expected; // a piece the fragment must hold
    const char *needs;        // a further program the script runs, or null
};

// Google Test prints a failing parameter with this, so a failure names only the language rather
// than dumping the raw pointers.
void PrintTo(const ScriptCase &c, std::ostream *os)
{
    *os << c.language;
}

// SetUp and TearDown both reset the user defaults, so a setting a test writes (the MultiMarkdown
// executable path, for one) does not reach the next test.
class PhpScript : public ::testing::TestWithParam<ScriptCase>
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        ConversionDriver::setRunnerForTesting({});
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

TEST_P(PhpScript, ConvertsANoteThroughStandardPhp)
{
    const ScriptCase &c = GetParam();
    // A missing interpreter skips the case instead of failing it; the further program is looked
    // for only under /usr/bin, by its bare name.
    if (!isExecutable(QStringLiteral("/usr/bin/php")))
        GTEST_SKIP() << "/usr/bin/php is not installed";
    if (c.needs && !isExecutable(QStringLiteral("/usr/bin/") + QLatin1String(c.needs)))
        GTEST_SKIP() << c.needs << " is not installed";
    // The standard-PHP engine: both engine keys off on the older system.
    PlatformPolicy::Override policy(PlatformPolicy::Generation::Version12);
    const QString fragment = ConversionDriver::transformString(
        QString::fromUtf16(c.note), QString::fromLatin1(c.language), false);
    EXPECT_TRUE(fragment.contains(QString::fromUtf16(c.expected))) << fragment.toStdString();
}

// Textile and wikitext rows skip without pandoc; the bbcode and tallyon rows also check that a
// literal angle bracket comes out escaped as &lt; and &gt;.
const ScriptCase scriptCases[] = {
    {"markdown", u"# T\u00eftle\n\n*em*", u"<h1>T\u00eftle</h1>", nullptr},
    {"markdownextra", u"Term\n: Definition", u"<dd>Definition</dd>", nullptr},
    {"textile", u"h2. Head\n\n*strong*", u"<strong>strong</strong>", "pandoc"},
    {"wikitext", u"== Head ==\n'''bold'''", u"<strong>bold</strong>", "pandoc"},
    {"bbcode", u"[b]bold[/b] <tag>", u"<strong>bold</strong> &lt;tag&gt;", nullptr},
    {"html", u"<p>as \u00e9crit</p>", u"<p>as \u00e9crit</p>", nullptr},
    {"tallyon", u"one <b>\n\ntwo", u"<p>one &lt;b&gt;</p>\n<p>two</p>", nullptr},
};

// Test names are the language keys, so every row needs a distinct key made of characters Google
// Test accepts in a name.
INSTANTIATE_TEST_SUITE_P(Scripts, PhpScript, ::testing::ValuesIn(scriptCases),
                         [](const auto &info) { return std::string(info.param.language); });

// Unlike the interpreter, the converter program beside the test binary is asserted, not skipped:
// its absence fails the test.
TEST_F(PhpScript, ZephylScriptAnswersWhatTheBuiltinConverterWrites)
{
    if (!isExecutable(QStringLiteral("/usr/bin/php")))
        GTEST_SKIP() << "/usr/bin/php is not installed";
    ASSERT_TRUE(
        isExecutable(QCoreApplication::applicationDirPath() + QStringLiteral("/lorewick-convert")));
    PlatformPolicy::Override policy(PlatformPolicy::Generation::Version12);
    const QString note = QStringLiteral("A Zephyl note \u00e4\n\nwith two paragraphs");
    EXPECT_EQ(ConversionDriver::transformString(note, QStringLiteral("zephyl"), false),
              ConversionDriver::builtinConversion(note, QStringLiteral("zephyl")));
}

// A separate suite name for the MultiMarkdown tests, keeping the same default resets before and
// after each one.
class MultiMarkdownEngine : public PhpScript
{
};

TEST_F(MultiMarkdownEngine, PerlScriptFromTheArchiveConverts)
{
    if (!isExecutable(QStringLiteral("/usr/bin/perl")))
        GTEST_SKIP() << "/usr/bin/perl is not installed";
    if (!isExecutable(QStringLiteral("/usr/bin/multimarkdown")))
        GTEST_SKIP() << "Text::MultiMarkdown (libtext-multimarkdown-perl) is not installed";
    // Removing the folder at mmdFolderPath first makes the conversion run with that folder absent.
    FileManager::removeItem(ConversionDriver::mmdFolderPath());
    // MMD_EXE_PATH never written: Perl MultiMarkdown.
    const QString fragment = ConversionDriver::transformString(
        QStringLiteral("Title: Ignored\n\nSome *emphasis* \u00fc[^n]\n\n[^n]: A footnote."),
        QStringLiteral("multimarkdown"), false);
    // The fragment must keep the emphasis and the footnote text, and must not be wrapped in a
    // whole HTML document.
    EXPECT_TRUE(fragment.contains(QStringLiteral("<em>emphasis</em> \u00fc")))
        << fragment.toStdString();
    EXPECT_TRUE(fragment.contains(QStringLiteral("A footnote.")));
    EXPECT_FALSE(fragment.contains(QStringLiteral("<html")));
}

TEST_F(MultiMarkdownEngine, InstalledExecutableConvertsFromStandardInput)
{
    if (!isExecutable(QStringLiteral("/usr/bin/multimarkdown")))
        GTEST_SKIP() << "/usr/bin/multimarkdown is not installed";
    // This setting lives in the user defaults, which TearDown resets, so the next test starts
    // without it.
    UserDefaults::standard().setString(QStringLiteral("/usr/bin/multimarkdown"),
                                       QLatin1String(ConversionDriver::mmdExecutablePathKey));
    const QString fragment = ConversionDriver::transformString(
        QStringLiteral("Some **strong** text"), QStringLiteral("multimarkdown"), false);
    EXPECT_TRUE(fragment.contains(QStringLiteral("<strong>strong</strong>")))
        << fragment.toStdString();
}

} // namespace
