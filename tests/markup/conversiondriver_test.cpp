/*
 * Tests how the conversion driver turns a note into HTML: which engine it picks from the settings,
 * the platform generation and the language, how the built-in converters are dispatched and stopped
 * on memory or time failures, how external engines run as processes, and how CriticMarkup marks
 * are styled. The DriverTest fixture resets the settings store, the unpacked MultiMarkdown folder,
 * the process runner and the external time limit before and after each test. recordExternalRuns
 * swaps the runner for a recorder, so it must be called before the conversion whose launch it
 * should capture. Parameterised tables drive the engine choice and the CriticMarkup styling.
 */
#include "markup/bbcode/bbcodeconverter.h"
#include "markup/conversionbudget.h"
#include "markup/conversiondriver.h"
#include "markup/conversionprofile.h"
#include "markup/criticmarkupstyles.h"
#include "markup/markdown/markdownconverter.h"
#include "markup/platformpolicy.h"
#include "markup/textile/textileconverter.h"
#include "markup/wikitext/wikitextconverter.h"
#include "markup/zephyl/zephylconverter.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

using Generation = PlatformPolicy::Generation;

// The driver's setting keys as QString, built once from its Latin-1 constants; tests write these
// through UserDefaults to steer which engine is chosen.
const QString builtinKey = QLatin1String(ConversionDriver::useBuiltinKey);
const QString customKey = QLatin1String(ConversionDriver::useCustomPhpKey);
const QString customPathKey = QLatin1String(ConversionDriver::customPhpPathKey);
const QString mmdKey = QLatin1String(ConversionDriver::mmdExecutablePathKey);

// Writes a "#!/bin/sh" script made of the body and a closing newline, makes it executable and
// returns its path; a failed open is recorded as a test failure, but the path is still returned.
QString writeScript(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    // The execute bits are added on top of the existing permissions because these scripts are
    // launched as programs, not passed to a shell.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// Every test starts from an empty settings store, no unpacked MultiMarkdown folder
// and the real process runner.
class DriverTest : public ::testing::Test
{
protected:
    // Settings are reset first and the MultiMarkdown folder is removed, so the unpacking tests
    // always start without a script; the 60 s limit undoes any shorter limit an earlier test set.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        FileManager::removeItem(ConversionDriver::mmdFolderPath());
        ConversionDriver::setRunnerForTesting({});
        ConversionDriver::setExternalTimeLimitForTesting(60s);
        ASSERT_TRUE(tools.isValid());
    }
    void TearDown() override
    {
        // The recorder lambda captures this, so the runner is reset here; otherwise it would
        // outlive the fixture it appends to.
        ConversionDriver::setRunnerForTesting({});
        ConversionDriver::setExternalTimeLimitForTesting(60s);
        UserDefaults::resetStandardForTesting();
    }

    // Runs external engines through a recorder that answers `output`.
    void recordExternalRuns(const QByteArray &output = "fragment")
    {
        // No process starts: each request is appended in order and answered as a started run with
        // exit code 0 and `output` on standard output.
        ConversionDriver::setRunnerForTesting([this, output](const ProcessRequest &request) {
            requests.append(request);
            ProcessResult result;
            result.started = true;
            result.exitCode = 0;
            result.standardOutput = output;
            return result;
        });
    }

    // Holds the scripts written by writeScript; it is removed with the fixture, and SetUp asserts
    // it was created.
    QTemporaryDir tools;
    QList<ProcessRequest> requests;
};

// ---------------------------------------------------------------- engine choice

enum class Mmd { Absent, Empty, Executable, Gone };
// Launch is the program the driver is expected to start. For Mmd, Absent stores nothing, Empty
// stores an empty path, Executable stores the script and Gone a path under a folder never made.
enum class Launch { Builtin, StandardPhp, CustomPhp, MmdExecutable, Perl, Nothing };
// Expected arguments: OfLanguage is the bundled "<language>Transform.php", MmdScript the unpacked
// Perl script, None no arguments, and EmptyText one empty string, as for an unknown language.
enum class Script { OfLanguage, MmdScript, None, EmptyText };

// One row of the engine table: the two switches, the platform generation, the state of the
// MultiMarkdown setting, the language and the launch and script expected.
struct EngineCase
{
    const char *name;
    bool builtinKey;
    bool customKey;
    Generation generation;
    Mmd mmd;
    const char *language;
    Launch launch;
    Script script;
};

// Lets gtest print a row by its name alone.
void PrintTo(const EngineCase &c, std::ostream *os)
{
    *os << c.name;
}

class EngineChoice : public DriverTest, public ::testing::WithParamInterface<EngineCase>
{
};

// Each row converts "<p>note</p>" and checks either that no external run happened and the result
// matches a direct built-in conversion, or that exactly one run received the note on standard
// input and its output came back.
TEST_P(EngineChoice, PicksLaunchPathArgumentsAndEngine)
{
    const EngineCase &c = GetParam();
    // Held for the whole test body, so every call below sees the row's generation.
    PlatformPolicy::Override policy(c.generation);
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(c.builtinKey, builtinKey);
    defaults.setBool(c.customKey, customKey);
    // The custom PHP path is stored in every row, so the rows show that the path alone never
    // chooses the custom interpreter without its switch.
    const QString customPhp = writeScript(tools.path(), QStringLiteral("my-php"), "cat");
    defaults.setString(customPhp, customPathKey);
    // The script is always written, but only the Executable rows store its path.
    const QString executable = writeScript(tools.path(), QStringLiteral("multimarkdown"), "cat");
    switch (c.mmd) {
    case Mmd::Absent:
        break;
    case Mmd::Empty:
        // An empty string is stored, unlike Absent: with the built-in switch on, Empty stays
        // built-in while Absent still goes to Perl.
        defaults.setString(QString(QLatin1String("")), mmdKey);
        break;
    case Mmd::Executable:
        defaults.setString(executable, mmdKey);
        break;
    case Mmd::Gone:
        // A path inside a folder that is never created, so the executable cannot exist.
        defaults.setString(tools.path() + QStringLiteral("/gone/mmd"), mmdKey);
        break;
    }
    recordExternalRuns();

    const QString result = ConversionDriver::transformString(
        QStringLiteral("<p>note</p>"), QString::fromLatin1(c.language), false);

    // The built-in result is compared with builtinConversion itself rather than with fixed HTML,
    // so the table does not depend on any converter's output.
    if (c.launch == Launch::Builtin) {
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_EQ(result, ConversionDriver::builtinConversion(QStringLiteral("<p>note</p>"),
                                                              QString::fromLatin1(c.language)));
        return;
    }
    // Every non-built-in row expects exactly one launch, and "fragment" is what the recorder
    // answers.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(result, QStringLiteral("fragment"));
    const ProcessRequest &run = requests.first();
    EXPECT_EQ(run.standardInput, QByteArray("<p>note</p>"));
    switch (c.launch) {
    case Launch::StandardPhp:
        EXPECT_EQ(run.program, QStringLiteral("/usr/bin/php"));
        break;
    case Launch::CustomPhp:
        EXPECT_EQ(run.program, customPhp);
        break;
    case Launch::MmdExecutable:
        EXPECT_EQ(run.program, executable);
        break;
    case Launch::Perl:
        EXPECT_EQ(run.program, QStringLiteral("/usr/bin/perl"));
        break;
    // Builtin rows have already returned; no other value belongs in the table.
    default:
        FAIL();
    }
    switch (c.script) {
    case Script::OfLanguage: {
        // Asserting a non-empty bundle path keeps the row from matching an empty argument by
        // accident.
        const QString script = Bundle::pathForResource(
            QString::fromLatin1(c.language) + QStringLiteral("Transform"), QStringLiteral("php"));
        ASSERT_FALSE(script.isEmpty());
        EXPECT_EQ(run.arguments, QStringList{script});
        break;
    }
    case Script::MmdScript:
        EXPECT_EQ(run.arguments, QStringList{ConversionDriver::mmdScriptPath()});
        break;
    case Script::None:
        EXPECT_TRUE(run.arguments.isEmpty());
        break;
    // The "klingon" row: no script exists, and the driver still passes one empty argument.
    case Script::EmptyText:
        EXPECT_EQ(run.arguments, QStringList{QString()});
        break;
    }
}

// For example, MmdNeverWrittenGoesToPerlDespiteBuiltin and MmdEmptyGoesBuiltin differ only in
// Absent against Empty, and the first goes to Perl with the script while the second stays
// built-in.
const EngineCase engineCases[] = {
    {"BuiltinMarkdown", true, false, Generation::Version13OrLater, Mmd::Absent, "markdown",
     Launch::Builtin, Script::None},
    {"BuiltinTallyonAnswersError", true, false, Generation::BeforeVersion12, Mmd::Absent, "tallyon",
     Launch::Builtin, Script::None},
    {"BuiltinIgnoresCustomKey", true, true, Generation::BeforeVersion12, Mmd::Empty, "bbcode",
     Launch::Builtin, Script::None},
    {"MmdNeverWrittenGoesToPerlDespiteBuiltin", true, false, Generation::Version13OrLater,
     Mmd::Absent, "multimarkdown", Launch::Perl, Script::MmdScript},
    {"MmdEmptyGoesBuiltin", true, false, Generation::Version13OrLater, Mmd::Empty, "multimarkdown",
     Launch::Builtin, Script::None},
    {"MmdExecutableGetsNoArguments", true, false, Generation::Version13OrLater, Mmd::Executable,
     "multimarkdown", Launch::MmdExecutable, Script::None},
    {"MmdExecutableWinsOverCustomPhp", false, true, Generation::BeforeVersion12, Mmd::Executable,
     "multimarkdown", Launch::MmdExecutable, Script::None},
    {"MmdGoneFallsBackToPerl", true, false, Generation::Version13OrLater, Mmd::Gone,
     "multimarkdown", Launch::Perl, Script::MmdScript},
    {"MmdExecutableOnlyForMultiMarkdown", true, false, Generation::Version13OrLater,
     Mmd::Executable, "markdown", Launch::Builtin, Script::None},
    {"CustomPhpWithLanguageScript", false, true, Generation::Version13OrLater, Mmd::Absent,
     "textile", Launch::CustomPhp, Script::OfLanguage},
    {"CustomPhpMultiMarkdownEmptyGoesToPerl", false, true, Generation::Version13OrLater, Mmd::Empty,
     "multimarkdown", Launch::Perl, Script::MmdScript},
    {"StandardPhpBefore12", false, false, Generation::BeforeVersion12, Mmd::Absent, "bbcode",
     Launch::StandardPhp, Script::OfLanguage},
    {"StandardPhpOn12", false, false, Generation::Version12, Mmd::Empty, "markdownextra",
     Launch::StandardPhp, Script::OfLanguage},
    {"StandardPhpRunsTallyonScript", false, false, Generation::Version12, Mmd::Absent, "tallyon",
     Launch::StandardPhp, Script::OfLanguage},
    {"StandardPhpMultiMarkdownGoesToPerl", false, false, Generation::Version12, Mmd::Empty,
     "multimarkdown", Launch::Perl, Script::MmdScript},
    {"StandardPhpUnknownLanguageGetsEmptyScript", false, false, Generation::Version12, Mmd::Absent,
     "klingon", Launch::StandardPhp, Script::EmptyText},
    {"BothOffOn13GoesBuiltin", false, false, Generation::Version13OrLater, Mmd::Absent, "wikitext",
     Launch::Builtin, Script::None},
    {"BothOffOn13MultiMarkdownEmptyGoesBuiltin", false, false, Generation::Version13OrLater,
     Mmd::Empty, "multimarkdown", Launch::Builtin, Script::None},
    {"BothOffOn13MultiMarkdownAbsentGoesToPerl", false, false, Generation::Version13OrLater,
     Mmd::Absent, "multimarkdown", Launch::Perl, Script::MmdScript},
    {"BothOffOn13MultiMarkdownExecutable", false, false, Generation::Version13OrLater,
     Mmd::Executable, "multimarkdown", Launch::MmdExecutable, Script::None},
};

// Each generated test takes the row's name, so names must be unique and made of identifier
// characters.
INSTANTIATE_TEST_SUITE_P(Table, EngineChoice, ::testing::ValuesIn(engineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// "  MarkDown\n" is trimmed and lower-cased to "markdown", and under Version12 the PHP script is
// then resolved from that normalised name.
TEST_F(DriverTest, LanguageIsNormalisedBeforeTheChoice)
{
    PlatformPolicy::Override policy(Generation::Version12);
    ConversionDriver task;
    task.setMarkuplanguage(QStringLiteral("  MarkDown\n"));
    EXPECT_EQ(task.markLanguage(), QStringLiteral("markdown"));
    EXPECT_EQ(task.phpScriptPath(),
              Bundle::pathForResource(QStringLiteral("markdownTransform"), QStringLiteral("php")));
}

// The error line quotes the language as given, blanks included (hence the two spaces); once the
// built-in switch is on, the unknown language only gets the error text back and nothing is logged.
TEST_F(DriverTest, UnknownLanguageIsLoggedOnlyWhenNotSettledBuiltin)
{
    PlatformPolicy::Override policy(Generation::Version12);
    {
        LogCapture log;
        ConversionDriver task;
        task.setMarkuplanguage(QStringLiteral(" Klingon "));
        EXPECT_TRUE(log.contains(QStringLiteral(
            "ERROR: provided markuplang  Klingon  doesn't exist or is not supported!")));
    }
    UserDefaults::standard().setBool(true, builtinKey);
    LogCapture log;
    EXPECT_EQ(
        ConversionDriver::transformString(QStringLiteral("x"), QStringLiteral("klingon"), false),
        QStringLiteral("Unexspected Error: no valid markup language found"));
    EXPECT_FALSE(log.contains(QStringLiteral("provided markuplang")));
}

// The custom switch is on but no path is stored: the result is an empty string and the log names
// the language.
TEST_F(DriverTest, CustomPhpWithoutPathReturnsEmptyTextAndLogs)
{
    UserDefaults::standard().setBool(true, customKey);
    LogCapture log;
    EXPECT_EQ(
        ConversionDriver::transformString(QStringLiteral("*x*"), QStringLiteral("markdown"), false),
        QString());
    EXPECT_TRUE(log.contains(QStringLiteral("Conversion of markdown")));
}

// ---------------------------------------------------------------- built-in dispatch

// What each language's converter makes of a note when called directly, set up as
// the driver must set it up.
struct DispatchCase
{
    // The language identifier passed to the driver.
    const char *language;
    // Builds the converter with the same set-up the driver must use, so equal output shows that
    // the dispatch is right.
    std::function<QString(const QString &)> direct;
};

// With the built-in switch on, each language must give exactly what its own converter gives when
// called directly.
TEST_F(DriverTest, BuiltinEngineDispatchesToEachConverterWithItsSetUp)
{
    UserDefaults::standard().setBool(true, builtinKey);
    const auto markdownWith = [](std::optional<QVariantMap> flavour) {
        return [flavour](const QString &text) {
            MarkdownConverter converter(text);
            if (flavour)
                converter.setFlavour(*flavour);
            return converter.transform();
        };
    };
    const DispatchCase cases[] = {
        {"markdown", markdownWith(std::nullopt)},
        {"markdownextra", markdownWith(MarkdownFlavour::markdownExtra())},
        {"multimarkdown", markdownWith(MarkdownFlavour::multiMarkdown())},
        {"textile", [](const QString &text) { return TextileConverter(text).transform(); }},
        {"zephyl", [](const QString &text) { return ZephylConverter(text, true).transform(); }},
        {"wikitext",
         [](const QString &text) {
             // The extra constructor arguments here and for zephyl must match the driver's; any
             // difference would show up as unequal HTML.
             return WikitextConverter(text, QStringLiteral("en"), true).transform();
         }},
        {"bbcode", [](const QString &text) { return BBCodeConverter(text).transform(); }},
    };
    // Strike-through, a footnote, a definition and an abbreviation: what the three
    // Markdown set-ups treat differently.
    const QString note =
        QStringLiteral("# Head\n\n~~gone~~ and *HTML*[^1]\n\nTerm\n: Definition\n\n"
                       "*[HTML]: Hyper Text\n\n[^1]: Note.\n\np. Textile *strong*\n");
    // An empty path keeps multimarkdown built-in, as in the MmdEmptyGoesBuiltin row, instead of
    // sending it to Perl.
    UserDefaults::standard().setString(QString(QLatin1String("")), mmdKey);
    for (const DispatchCase &c : cases) {
        const QString language = QString::fromLatin1(c.language);
        const QString result = ConversionDriver::transformString(note, language, false);
        EXPECT_EQ(result, c.direct(note)) << c.language;
        // Guards against the driver falling back to its unknown-language text for one of these
        // identifiers.
        EXPECT_NE(result, ConversionDriver::noValidLanguageText()) << c.language;
    }
}

// Address space beyond what the process holds now is limited while it lives.
class AddressSpaceLimit
{
public:
    // Keeps the hard limit and lowers only the soft one: if the process now spans 1 GB and
    // headroom is 40 MB, allocations past about 1.04 GB fail; the destructor puts the saved limits
    // back.
    explicit AddressSpaceLimit(qsizetype headroom)
    {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(currentAddressSpace() + headroom);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

private:
    // The statm size in pages times the page size; 250000 pages of 4096 bytes give about 1 GB. If
    // nothing can be read, the number parses as 0 and the limit becomes the headroom alone.
    static qsizetype currentAddressSpace()
    {
        QFile status(QStringLiteral("/proc/self/statm"));
        status.open(QIODevice::ReadOnly);
        // The first number is the size of the address space in pages.
        return status.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
    }
    // Filled by getrlimit in the constructor and restored in the destructor.
    rlimit saved_{};
};

// Each language except html must fail on its own with the failure text and a log line, and a later
// conversion must still work.
TEST_F(DriverTest, ConversionOutOfMemoryFailsAloneAndSaysSo)
{
    // A note of 48 MB: every converter copies its working text at least once, which
    // a limit of 40 MB more than is in use now cannot hold.
    const QString note = QString(24 * 1024 * 1024, u'|');
    for (const QString &language : ConversionDriver::markupLanguageIdentifiers()) {
        if (language == u"html"_qs)
            continue;
        LogCapture log;
        QString html;
        {
            // The limit is lifted at the end of this inner scope, so the expectations and the log
            // checks below allocate freely.
            AddressSpaceLimit limit(40 * 1024 * 1024);
            html = ConversionDriver::builtinConversion(note, language);
        }
        // A QString holds two bytes a character, so 24 Mi characters are 48 MiB, more than the 40
        // MiB of headroom; the log reports note.size(), 25165824.
        EXPECT_EQ(html, ConversionDriver::failedConversionText()) << qPrintable(language);
        EXPECT_TRUE(log.contains(
            u"The %1 converter ran out of memory on a note of %2 characters"_qs.arg(language).arg(
                note.size())))
            << qPrintable(language);
    }
    // And the next conversion works.
    EXPECT_EQ(ConversionDriver::builtinConversion(u"|a|b|"_qs, u"textile"_qs),
              TextileConverter(u"|a|b|"_qs).transform());
}

// The built-in time limit, set for a test and given back afterwards.
class BuiltinTimeLimit
{
public:
    // Saves the driver's current limit, sets the new one and gives the saved one back in the
    // destructor, even when an assertion ends the test early.
    explicit BuiltinTimeLimit(std::chrono::milliseconds limit)
        : saved_(ConversionDriver::builtinTimeLimit())
    {
        ConversionDriver::setBuiltinTimeLimitForTesting(limit);
    }
    ~BuiltinTimeLimit() { ConversionDriver::setBuiltinTimeLimitForTesting(saved_); }

private:
    std::chrono::milliseconds saved_;
};

// A note that every converter works on for a while: headings, lists, quotes,
// emphasis and links in each language's marks.
QString busyNote()
{
    // Two hundred rounds, each numbered through its heading so the lines differ, mixing the marks
    // of several languages.
    QString note;
    for (int i = 0; i < 200; ++i)
        note += u"h2. Title %1\n\n# Heading\n\n== Head ==\n\n* one *two* [b]x[/b]\n"
                u"> quoted ''it'' [[Link]] \"a\":http://e.org\n\n"_qs.arg(i);
    return note;
}

// The languages a converter converts: all but HTML, which is its own fragment.
QStringList convertingLanguages()
{
    // html is left out because the driver returns it unchanged, so there is no converter to stop
    // or fail.
    QStringList languages = ConversionDriver::markupLanguageIdentifiers();
    languages.removeAll(u"html"_qs);
    return languages;
}

// With a 0 ms limit each converter returns the timed-out text, reports it through the failure
// argument and logs the stop with the note's length.
TEST_F(DriverTest, ConversionPastTheTimeLimitFailsAloneAndSaysSo)
{
    const QString note = busyNote();
    for (const QString &language : convertingLanguages()) {
        LogCapture log;
        // Starts as "not set", so the later isEmpty check proves the driver clears the failure on
        // success.
        QString failure = u"not set"_qs;
        QString html;
        {
            // A limit that is over before the first pass.
            const BuiltinTimeLimit limit(0ms);
            html = ConversionDriver::builtinConversion(note, language, &failure);
        }
        EXPECT_EQ(html, ConversionDriver::timedOutConversionText()) << qPrintable(language);
        EXPECT_EQ(failure, ConversionDriver::timedOutConversionText()) << qPrintable(language);
        EXPECT_TRUE(log.contains(
            u"The %1 converter was stopped after 0 ms on a note of %2 characters"_qs.arg(language)
                .arg(note.size())))
            << qPrintable(language);
        // Within the limit the same note converts, and says it did not fail.
        const QString converted = ConversionDriver::builtinConversion(note, language, &failure);
        // The limit object has already restored the saved limit, so this run finishes, and
        // failure, still holding the timed-out text from above, must now be empty.
        EXPECT_TRUE(failure.isEmpty()) << qPrintable(language);
        EXPECT_NE(converted, ConversionDriver::timedOutConversionText()) << qPrintable(language);
        EXPECT_TRUE(converted.contains(u"<"_qs)) << qPrintable(language);
    }
}

// About 4 MiB of the busy note under a 20 ms limit: each language must come back timed out rather
// than converted.
TEST_F(DriverTest, LongConversionIsStoppedAtTheLimit)
{
    // Four MB of the busy note: every converter takes a large multiple of 20 ms on
    // it, and is stopped on the way.
    QString note;
    // busyNote is appended whole until the size reaches 4 × 1024 × 1024 characters, so the note
    // may run slightly past that.
    while (note.size() < 4 * 1024 * 1024)
        note += busyNote();
    for (const QString &language : convertingLanguages()) {
        QString failure;
        const BuiltinTimeLimit limit(20ms);
        EXPECT_EQ(ConversionDriver::builtinConversion(note, language, &failure),
                  ConversionDriver::timedOutConversionText())
            << qPrintable(language);
        EXPECT_EQ(failure, ConversionDriver::timedOutConversionText()) << qPrintable(language);
    }
}

// A single line of tens of megabytes, of the marks its converter works longest on,
// is stopped near the limit, however long each pass takes over it. The processor
// time of the conversion is weighed, not the time on the clock. A loaded machine
// stretches the work between two looks at the limit (slower memory, slower page
// faults), so two and a half times the limit is allowed: a line converted whole
// takes seconds.
TEST_F(DriverTest, HugeSingleLineIsStoppedNearTheLimit)
{
    // Each row repeats one unit over 16 Mi characters: "<" is repeated 16777216 times and the
    // six-character "(a)[b]" 2796202 times, the remainder being dropped.
    const struct
    {
        const char *language;
        const char16_t *unit;
    } lines[] = {
        {"zephyl", u"<"},
        {"zephyl", u"(a)[b]"},
        {"bbcode", u"[b]"},
        {"wikitext", u"["},
        {"wikitext", u"[a]"},
        {"markdown", u"`a"},
        {"markdownextra", u"<a@b.c> "},
        {"multimarkdown", u"[>(a) b]"},
    };
    constexpr auto bound = 500ms;
    // 1250 ms, two and a half times the 500 ms bound, in the nanoseconds that threadTime counts.
    constexpr qint64 allowedNanoseconds = 1250LL * 1000 * 1000;
    for (const auto &line : lines) {
        const QString language = QString::fromLatin1(line.language);
        const QString unit = QString::fromUtf16(line.unit);
        const QString note = unit.repeated(16 * 1024 * 1024 / unit.size());
        const BuiltinTimeLimit limit(bound);
        // The conversion thread's processor time, so time spent waiting on a loaded machine does
        // not count against the limit.
        const qint64 start = ConversionProfile::threadTime();
        const QString html = ConversionDriver::builtinConversion(note, language);
        const qint64 spent = ConversionProfile::threadTime() - start;
        // Each of these takes seconds: it is stopped, not converted.
        EXPECT_TRUE(html == ConversionDriver::timedOutConversionText())
            << qPrintable(language) << ", \"" << qPrintable(unit) << "\": converted whole in "
            << spent / 1000000 << " ms";
        EXPECT_LT(spent, allowedNanoseconds)
            << qPrintable(language) << ", \"" << qPrintable(unit) << "\": " << spent / 1000000
            << " ms of processor time under a limit of " << bound.count() << " ms";
    }
}

// A pass that reports its progress is stopped past the deadline once its reports add
// up, however long it goes without a checkpoint; without a scope it only counts.
TEST(ConversionBudgetProgress, ReportedWorkStopsAPassPastTheDeadline)
{
    // Without any scope, a gigabyte of reports must not throw.
    for (int i = 0; i < 1000; ++i)
        ConversionBudget::progress(1024 * 1024);
    {
        // An hour-long scope is not exceeded either, however much work is reported.
        const ConversionBudget::Scope scope(std::chrono::hours(1));
        for (int i = 0; i < 1000; ++i)
            ConversionBudget::progress(1024 * 1024);
    }
    // A scope that is already over: reports of 64 must throw Exceeded, and within at most 1024 of
    // them, as the bound below says.
    const ConversionBudget::Scope scope(0ms);
    qsizetype reported = 0;
    try {
        for (; reported < 1024 * 1024 * 1024; reported += 64)
            ConversionBudget::progress(64);
        // Reached only if all 1 GiB was reported without the exception.
        ADD_FAILURE() << "the deadline passed unnoticed";
    } catch (const ConversionBudget::Exceeded &) {
    }
    // Within the first reading of the clock.
    EXPECT_LE(reported, 64 * 1024);
}

// A failed allocation inside a pass must give the same failure text and log line as running out of
// memory, and leave the next conversion unaffected.
TEST_F(DriverTest, AllocationFailureInsideAPassFailsTheConversionAlone)
{
    const QString note = busyNote();
    for (const QString &language : convertingLanguages()) {
        LogCapture log;
        QString failure;
        // Past the first pass, where the work on the note has begun.
        ConversionBudget::failAllocationAtCheckpointForTesting(3);
        const QString html = ConversionDriver::builtinConversion(note, language, &failure);
        // Reset right after each conversion, so neither the next language nor the textile check at
        // the end meets an injected failure.
        ConversionBudget::failAllocationAtCheckpointForTesting(0);
        EXPECT_EQ(html, ConversionDriver::failedConversionText()) << qPrintable(language);
        EXPECT_EQ(failure, ConversionDriver::failedConversionText()) << qPrintable(language);
        EXPECT_TRUE(log.contains(
            u"The %1 converter ran out of memory on a note of %2 characters"_qs.arg(language).arg(
                note.size())))
            << qPrintable(language);
    }
    // The failure was the conversion's alone: the next one gives the converter's
    // own answer.
    QString failure = u"not set"_qs;
    // The whole busy note through textile, compared with a direct conversion; failure, preset to
    // "not set", must be cleared.
    EXPECT_EQ(ConversionDriver::builtinConversion(note, u"textile"_qs, &failure),
              TextileConverter(note).transform());
    EXPECT_TRUE(failure.isEmpty());
}

// With critics on, a successful transform clears the failure and gives the same HTML as a call
// without a failure argument; a 0 ms limit makes it return the timed-out text as is.
TEST_F(DriverTest, TransformStringTellsAFailedConversionFromItsHtml)
{
    UserDefaults::standard().setBool(true, builtinKey);
    const QString note = u"Some *text* {++added++}"_qs;
    QString failure = u"not set"_qs;
    const QString html = ConversionDriver::transformString(note, u"markdown"_qs, true, &failure);
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_EQ(html, ConversionDriver::transformString(note, u"markdown"_qs, true));
    {
        const BuiltinTimeLimit limit(0ms);
        // The message comes back as it is, without the CriticMarkup post-pass.
        EXPECT_EQ(ConversionDriver::transformString(note, u"markdown"_qs, true, &failure),
                  ConversionDriver::timedOutConversionText());
    }
    // Still the timed-out text after the scope, since nothing has cleared it since.
    EXPECT_EQ(failure, ConversionDriver::timedOutConversionText());
}

// The command-line converter, under a limit of address space too small for the
// conversion of its note.
TEST(ConvertProgram, ConversionOutOfMemoryEndsWithAStatusAndAMessage)
{
    // The command-line converter is expected next to the test binary.
    const QString program = QCoreApplication::applicationDirPath() + u"/lorewick-convert"_qs;
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << qPrintable(program);
    // Eight million table cells on one line: the program starts in less than 64 MB
    // and reads the note in 24 MB more, but the converter's rows and cells need
    // hundreds of MB.
    const QByteArray note(8 * 1024 * 1024, '|');
    QProcess convert;
    // Runs in the child before the program starts, so only the converter gets the 160 MiB soft
    // limit and the test process keeps its own.
    convert.setChildProcessModifier([] {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(160) * 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
    });
    convert.start(program, {u"textile"_qs});
    ASSERT_TRUE(convert.waitForStarted());
    // Closing the write channel ends the input, so the program converts the whole 8 MiB it has
    // read.
    convert.write(note);
    convert.closeWriteChannel();
    // Up to two minutes; a normal exit with status 1 shows the program reported the failure itself
    // rather than being killed.
    ASSERT_TRUE(convert.waitForFinished(120000));
    EXPECT_EQ(convert.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(convert.exitCode(), 1);
    EXPECT_TRUE(convert.readAllStandardOutput().isEmpty());
    const QByteArray errors = convert.readAllStandardError();
    // The message is the last line of standard error, prefixed by the program's name, and standard
    // output stays empty.
    EXPECT_TRUE(errors.endsWith(
        "\nlorewick-convert: " + ConversionDriver::failedConversionText().toUtf8() + "\n"))
        << errors.constData();
}

// In-page links from zephyl and wikitext are written as a javascript: href whose onclick sets the
// location hash to the target, "top" and "cite_note-1" here.
TEST_F(DriverTest, ZephylAndWikitextWriteInPageLinksInTheScriptForm)
{
    UserDefaults::standard().setBool(true, builtinKey);
    const QString script =
        QStringLiteral("href=\"javascript:;\" onclick=\"document.location.hash='");
    EXPECT_TRUE(ConversionDriver::transformString(QStringLiteral("[^ top::Back]"),
                                                  QStringLiteral("zephyl"), false)
                    .contains(script + QStringLiteral("top';\"")));
    EXPECT_TRUE(
        ConversionDriver::transformString(QStringLiteral("Text<ref>note</ref>\n\n<references/>\n"),
                                          QStringLiteral("wikitext"), false)
            .contains(script + QStringLiteral("cite_note-1';\"")));
}

// Blanks and mixed case around the language still select the plain Markdown converter.
TEST_F(DriverTest, MixedCaseLanguageWithBlanksConvertsAsMarkdown)
{
    UserDefaults::standard().setBool(true, builtinKey);
    const QString note = QStringLiteral("Some *emphasis*");
    EXPECT_EQ(ConversionDriver::transformString(note, QStringLiteral(" MarkDown \n"), false),
              MarkdownConverter(note).transform());
}

// The preview, the exports and Copy as HTML all ask the driver; a batch export reads
// the note as it lies on disk. Headings, lists, tables and blocks are where the line
// ends decide, in every language, with the critic passes on and off.
TEST_F(DriverTest, EveryLanguageGivesTheSameHtmlForCrLfAndCrNotes)
{
    // Built-in engines, with an empty MultiMarkdown path so multimarkdown is built-in too; the
    // line-feed result is the reference for the CR LF and CR copies.
    UserDefaults::standard().setBool(true, builtinKey);
    UserDefaults::standard().setString(QString(QLatin1String("")), mmdKey);
    const QString note =
        QStringLiteral("h1. Title\n\n# Head\n\n== Wiki head ==\n\n! Zephyl head\n\n* one\n* two\n\n"
                       "|_. a |_. b |\n| 1 | 2 |\n\n{| class=\"t\"\n|-\n| c\n|}\n\n"
                       "[list]\n[*]x\n[/list]\n\nText {++added++}\nnext line\n");
    for (const QString &language : ConversionDriver::markupLanguageIdentifiers()) {
        for (const bool critics : {false, true}) {
            const QString lineFeeds = ConversionDriver::transformString(note, language, critics);
            for (const QString &lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\r")}) {
                QString other = note;
                // Every "\n" is replaced, so the CR LF copy has "\r\n" wherever the reference note
                // has a line feed.
                other.replace(u'\n', lineEnd);
                EXPECT_EQ(ConversionDriver::transformString(other, language, critics), lineFeeds)
                    << qPrintable(language) << (critics ? " with" : " without") << " critics, "
                    << (lineEnd.size() == 2 ? "CR LF" : "CR");
            }
        }
    }
}

// Built-in off under Version12 sends textile to PHP; "a\r\nb\rc\n" reaches it as "a\nb\nc\n", with
// CR LF becoming one line feed and a lone CR becoming one too.
TEST_F(DriverTest, ExternalEngineIsGivenLineFeedsAlone)
{
    UserDefaults::standard().setBool(false, builtinKey);
    PlatformPolicy::Override policy(Generation::Version12);
    recordExternalRuns();
    ConversionDriver::transformString(QStringLiteral("a\r\nb\rc\n"), QStringLiteral("textile"),
                                      false);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().standardInput, QByteArray("a\nb\nc\n"));
}

// ---------------------------------------------------------------- html, images

TEST_F(DriverTest, HtmlComesBackUnchanged)
{
    // The "HTML" identifier, in any case, returns the note unchanged: with critics off the marks
    // and the non-ASCII letter stay as written.
    UserDefaults::standard().setBool(true, builtinKey);
    const QString note = QStringLiteral("<h1>Title</h1>\n{++ not critic ++} ~> \u00e4");
    EXPECT_EQ(ConversionDriver::transformString(note, QStringLiteral("HTML"), false), note);
}

// With the fourth argument false, only lower-case "<img" gets draggable="false" inserted after it
// and "<IMG" is left alone; with it true, nothing changes.
TEST_F(DriverTest, DraggableImagesOffMarksOnlyLowerCaseImageTags)
{
    UserDefaults::standard().setBool(true, builtinKey);
    const QString note = QStringLiteral("<img src=\"a\"><IMG src=\"b\"><img src=\"c\">");
    EXPECT_EQ(ConversionDriver::transformString(note, QStringLiteral("html"), false, false),
              QStringLiteral("<img draggable=\"false\" src=\"a\"><IMG src=\"b\">"
                             "<img draggable=\"false\" src=\"c\">"));
    EXPECT_EQ(ConversionDriver::transformString(note, QStringLiteral("html"), false, true), note);
}

// The identifiers in a fixed order; other tests loop over this list.
TEST_F(DriverTest, IdentifiersKeepTheirListOrder)
{
    EXPECT_EQ(ConversionDriver::markupLanguageIdentifiers(),
              (QStringList{"markdown", "textile", "wikitext", "bbcode", "zephyl", "html",
                           "multimarkdown", "markdownextra"}));
}

// ---------------------------------------------------------------- real processes

class ExternalEngine : public DriverTest
{
protected:
    // "multimarkdown" through an executable of ours: the easiest way to run any
    // program as an engine.
    QString convertWith(const QByteArray &body, const QString &note)
    {
        // Overwrites the same "engine" script on each call and stores it as the MultiMarkdown
        // executable, which the engine table shows is run with no arguments and the note on
        // standard input.
        UserDefaults::standard().setString(
            writeScript(tools.path(), QStringLiteral("engine"), body), mmdKey);
        return ConversionDriver::transformString(note, QStringLiteral("multimarkdown"), false);
    }
};

// About 4 MiB of numbered lines with non-ASCII letters echoed by awk must come back equal, so the
// whole output is read and decoded as UTF-8.
TEST_F(ExternalEngine, MultiMegabyteNoteEchoedLineByLineComesBackWhole)
{
    QString note;
    for (int i = 0; note.size() < 4 * 1024 * 1024; ++i)
        note +=
            QStringLiteral("line %1 with \u00fcml\u00e4ut and some more text to fill it\n").arg(i);
    EXPECT_EQ(convertWith("exec awk '{ print }'", note), note);
}

TEST_F(ExternalEngine, HangingEngineIsKilledAndItsOutputSoFarReturned)
{
    // 300 ms for the run; exec replaces the shell with sleep, so the process that is killed is the
    // one sleeping, and the "partial" line written before it is kept.
    ConversionDriver::setExternalTimeLimitForTesting(300ms);
    LogCapture log;
    EXPECT_EQ(convertWith("echo partial\nexec sleep 30", QStringLiteral("x")),
              QStringLiteral("partial\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("killed after 300 ms")));
}

TEST_F(ExternalEngine, EngineWhoseResultIsNoLongerWantedIsStopped)
{
    LogCapture log;
    // Unwanted already when the engine is due, and unwanted while it runs.
    auto unwanted = std::make_shared<std::atomic<bool>>(true);
    auto later = std::make_shared<std::atomic<bool>>(false);
    QString fragment;
    QString laterFragment;
    {
        const ConversionDriver::CancellationScope scope(unwanted);
        fragment = convertWith("exec sleep 30", QStringLiteral("x"));
    }
    {
        const ConversionDriver::CancellationScope scope(later);
        // The lambda holds its own copy of the shared pointer, so the flag lives as long as the
        // thread needs it.
        QThread *caller = QThread::create([later] {
            QThread::msleep(200);
            *later = true;
        });
        caller->start();
        laterFragment = convertWith("exec sleep 30", QStringLiteral("x"));
        // Waited for before delete so the thread has finished setting the flag.
        caller->wait();
        delete caller;
    }
    EXPECT_TRUE(laterFragment.isEmpty());
    EXPECT_TRUE(fragment.isEmpty());
    // Both were stopped (a finished sleep would have logged nothing).
    EXPECT_EQ(log.messages().filter(QStringLiteral("its output no longer wanted")).size(), 2)
        << log.messages().join(QLatin1Char('\n')).toStdString();

    // Outside the scope nothing is cancelled.
    recordExternalRuns();
    ConversionDriver::transformString(QStringLiteral("x"), QStringLiteral("multimarkdown"), false);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.at(0).cancel);
}

// The script writes "half" without a line end and exits with 3: what it wrote comes back and the
// status is logged.
TEST_F(ExternalEngine, FailingEngineGivesWhatItWroteAndLogsItsStatus)
{
    LogCapture log;
    EXPECT_EQ(convertWith("printf half\nexit 3", QStringLiteral("x")), QStringLiteral("half"));
    EXPECT_TRUE(log.contains(QStringLiteral("exit status 3")));
}

// A byte that is not UTF-8 sits between "a" and "b"; the ends come back as letters and the bad
// output is logged, whatever replaces the byte.
TEST_F(ExternalEngine, OutputThatIsNotUtf8StillGivesAString)
{
    LogCapture log;
    const QString result = convertWith("printf 'a\\377b'", QStringLiteral("x"));
    EXPECT_TRUE(result.startsWith(QLatin1Char('a')));
    EXPECT_TRUE(result.endsWith(QLatin1Char('b')));
    EXPECT_TRUE(log.contains(QStringLiteral("not UTF-8")));
}

TEST_F(ExternalEngine, UnlaunchableCustomInterpreterStillGivesAString)
{
    // The custom interpreter's path points at a file never written: the result is an empty string
    // and the failed start is logged.
    UserDefaults::standard().setBool(true, customKey);
    UserDefaults::standard().setString(tools.path() + QStringLiteral("/missing-php"),
                                       customPathKey);
    LogCapture log;
    EXPECT_EQ(
        ConversionDriver::transformString(QStringLiteral("x"), QStringLiteral("bbcode"), false),
        QString());
    EXPECT_TRUE(log.contains(QStringLiteral("could not be started")));
}

// The recorder keeps Perl from running, while the driver still unpacks its script; the folder then
// holds exactly the script and the archive copy.
TEST_F(DriverTest, MultiMarkdownScriptIsUnpackedOnceIntoItsFolder)
{
    recordExternalRuns();
    ConversionDriver::transformString(QStringLiteral("x"), QStringLiteral("multimarkdown"), false);
    const QString script = ConversionDriver::mmdScriptPath();
    ASSERT_TRUE(QFileInfo(script).isFile());
    EXPECT_TRUE(QFileInfo(ConversionDriver::mmdFolderPath() + "mmd.zip").isFile());
    EXPECT_EQ(QDir(ConversionDriver::mmdFolderPath())
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
              (QStringList{"MultiMarkdown.pl", "mmd.zip"}));

    // With the script in place nothing is unpacked again: our own edit survives.
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("# edited\n");
    file.close();
    // With the archive removed and the script edited, a second conversion must neither bring the
    // archive back nor overwrite the edit: the present script is what stops unpacking.
    FileManager::removeItem(ConversionDriver::mmdFolderPath() + "mmd.zip");
    ConversionDriver::transformString(QStringLiteral("x"), QStringLiteral("multimarkdown"), false);
    EXPECT_FALSE(QFileInfo::exists(ConversionDriver::mmdFolderPath() + "mmd.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("# edited\n"));
}

// A leftover file named mmd.zip holding "not a zip" must not keep the script from being unpacked.
TEST_F(DriverTest, StaleArchiveCopyDoesNotBlockUnpacking)
{
    recordExternalRuns();
    ASSERT_TRUE(FileManager::createDirectory(ConversionDriver::mmdFolderPath()));
    QFile stale(ConversionDriver::mmdFolderPath() + "mmd.zip");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("not a zip");
    stale.close();
    ConversionDriver::transformString(QStringLiteral("x"), QStringLiteral("multimarkdown"), false);
    EXPECT_TRUE(QFileInfo(ConversionDriver::mmdScriptPath()).isFile());
}

// ---------------------------------------------------------------- CriticMarkup

struct CriticCase
{
    // Row name, used as the test name.
    const char *name;
    const char16_t *note;
    const char16_t *html;
};

void PrintTo(const CriticCase &c, std::ostream *os)
{
    *os << c.name;
}

class CriticMarkup : public DriverTest, public ::testing::WithParamInterface<CriticCase>
{
protected:
    // The base SetUp runs first, so these writes land in the freshly reset store; one-letter
    // styles keep the expected spans short, such as span style='A'.
    void SetUp() override
    {
        DriverTest::SetUp();
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBool(true, builtinKey);
        defaults.setString(QStringLiteral("H"),
                           QLatin1String(CriticMarkupStyles::highlightStyleKey));
        defaults.setString(QStringLiteral("A"), QLatin1String(CriticMarkupStyles::addStyleKey));
        defaults.setString(QStringLiteral("C"), QLatin1String(CriticMarkupStyles::commentStyleKey));
        defaults.setString(QStringLiteral("R"), QLatin1String(CriticMarkupStyles::removeStyleKey));
    }
};

// html is passed through unchanged, so only the CriticMarkup pass shapes the output.
TEST_P(CriticMarkup, StylesEachMarkKind)
{
    const CriticCase &c = GetParam();
    EXPECT_EQ(
        ConversionDriver::transformString(QString::fromUtf16(c.note), QStringLiteral("html"), true),
        QString::fromUtf16(c.html));
}

// For example, "{~~old~>new~~}" becomes the old text in the R span, the arrow U+2794 and the new
// text in the A span, while a lone "~>" closes a span and opens an addition even with none open.
const CriticCase criticCases[] = {
    {"Addition", u"a {++new++} b", u"a <span style='A'>new</span> b"},
    {"Deletion", u"{--old--}", u"<span style='R'>old</span>"},
    {"Highlight", u"{==mark==}", u"<span style='H'>mark</span>"},
    {"Comment", u"{>>note<<}", u"<span style='C'>note</span>"},
    {"EscapedComment", u"{&gt;&gt;note<<}", u"<span style='C'>note</span>"},
    {"EscapedCommentUpperCase", u"{&GT;&GT;note<<}", u"<span style='C'>note</span>"},
    {"Substitution", u"{~~old~>new~~}",
     u"<span style='R'>old</span> \u2794 <span style='A'>new</span>"},
    {"DeletionThenAddition", u"{--a--}{++b++}",
     u"<span style='R'>a</span><span style='A'>b</span>"},
    {"StrayArrowOpensAnAddition", u"x ~> y", u"x </span> \u2794 <span style='A'> y"},
    {"TypedArrowToo", u"x \u2794 y", u"x </span> \u2794 <span style='A'> y"},
    {"DelimitersMatchedWithoutCase", u"{++A++}", u"<span style='A'>A</span>"},
    {"UnbalancedOpeningLeftOpen", u"{++open", u"<span style='A'>open"},
};

INSTANTIATE_TEST_SUITE_P(Table, CriticMarkup, ::testing::ValuesIn(criticCases),
                         [](const auto &info) { return std::string(info.param.name); });

// With critics off the marks stay as written, even in html.
TEST_F(CriticMarkup, OffLeavesTheMarksUntouched)
{
    const QString note = QStringLiteral("{++a++} {--b--} {~~c~>d~~} {==e==} {>>f<<}");
    EXPECT_EQ(ConversionDriver::transformString(note, QStringLiteral("html"), false), note);
}

// The external engine gets neutral tokens: "{++x++}" is sent as "{%%x%%}" and the substitution as
// "{$$a➔b%%}"; the recorder answers only "{%%x%%}", which comes back as an A span.
TEST_F(CriticMarkup, ExternalEngineSeesNeutralTokens)
{
    UserDefaults::standard().setBool(false, builtinKey);
    PlatformPolicy::Override policy(Generation::Version12);
    recordExternalRuns("{%%x%%}");
    EXPECT_EQ(ConversionDriver::transformString(QStringLiteral("{++x++} {~~a~>b~~}"),
                                                QStringLiteral("markdown"), true),
              QStringLiteral("<span style='A'>x</span>"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(QString::fromUtf8(requests.first().standardInput),
              QStringLiteral("{%%x%%} {$$a\u2794b%%}"));
}

// The stored style is escaped for the single-quoted attribute: ' becomes &#39;, " becomes &quot;
// and < and > become &lt; and &gt;, so the whole text stays inside style.
TEST_F(CriticMarkup, QuoteInAStyleCannotLeaveTheAttribute)
{
    UserDefaults::standard().setString(QStringLiteral("color:red' onmouseover='alert(1)\"<b>"),
                                       QLatin1String(CriticMarkupStyles::addStyleKey));
    EXPECT_EQ(
        ConversionDriver::transformString(QStringLiteral("{++x++}"), QStringLiteral("html"), true),
        QStringLiteral("<span style='color:red&#39; onmouseover=&#39;alert(1)&quot;&lt;b&gt;'>"
                       "x</span>"));
}

// No deletion style is stored after the fixture's reset, so the default red, struck-through style
// is used.
TEST_F(DriverTest, AbsentStylesUseTheirDefaultTexts)
{
    UserDefaults::standard().setBool(true, builtinKey);
    EXPECT_EQ(
        ConversionDriver::transformString(QStringLiteral("{--x--}"), QStringLiteral("html"), true),
        QStringLiteral("<span style='background-color:red; text-decoration: "
                       "line-through;color: white;font-weight: bold;padding: 0px 6px 0px "
                       "6px;'>x</span>"));
}

// style() answers the defaults while nothing is stored, and the stored text once one is set.
TEST_F(DriverTest, StyleDefaultsStandInWhileNothingIsStored)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString add = QLatin1String(CriticMarkupStyles::addStyleKey);
    const QString highlight = QLatin1String(CriticMarkupStyles::highlightStyleKey);
    EXPECT_EQ(CriticMarkupStyles::style(highlight),
              QStringLiteral("background-color: #c7f1fb;font-weight: bold;color: black;"));
    EXPECT_EQ(CriticMarkupStyles::style(add),
              QStringLiteral("background-color:yellow;border: 1px dashed red;padding: 0px 6px 0px "
                             "6px;color: black;"));
    EXPECT_EQ(CriticMarkupStyles::style(QLatin1String(CriticMarkupStyles::commentStyleKey)),
              QStringLiteral("background-color: white;font-style: italic;font-weight: bold;color: "
                             "black;text-decoration: underline;border: 1px solid green;padding: "
                             "0px 6px 0px 6px;"));

    defaults.setString(QStringLiteral("changed"), add);
    EXPECT_EQ(CriticMarkupStyles::style(add), QStringLiteral("changed"));
}

} // namespace
