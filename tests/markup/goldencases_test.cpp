// Every converter case kept as files: cases/<languages>/<name>.txt is the note and
// <name>.html beside it what the built-in converter of each of those languages
// writes for it. The folder's name lists the languages the case runs in, joined by
// "+" ("markdown+markdownextra+multimarkdown"): a note meant alike for several
// languages is kept once. A language whose output differs has its own reference,
// <name>.<language>.html. The table of cases is the folders: a new note is a new test.
//
// A deliberate change of output is made by running the test program with
// LOREWICK_REWRITE_GOLDEN=1, which writes every reference anew (the changed ones
// then show up as one diff to review), and skips the comparison. A language that
// no longer writes what the shared reference holds gets a reference of its own.
#include "markup/conversiondriver.h"
#include "markup/markdown/markdownconverter.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#ifndef LOREWICK_MARKUP_CASES_DIR
#error "LOREWICK_MARKUP_CASES_DIR must name the folder of the converter cases"
#endif

namespace {

namespace fs = std::filesystem;

const fs::path casesRoot{LOREWICK_MARKUP_CASES_DIR};

struct GoldenCase
{
    std::string language;
    std::string name;
    fs::path input;
    fs::path reference;
    // The reference of every language of the folder that has none of its own; the
    // same as `reference` unless this language has one.
    fs::path sharedReference;
};

// The languages a folder's cases run in: its name split at every "+".
std::vector<std::string> languagesOfFolder(const std::string &folderName)
{
    std::vector<std::string> languages;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type plus = folderName.find('+', start);
        languages.push_back(
            folderName.substr(start, plus == std::string::npos ? plus : plus - start));
        if (plus == std::string::npos)
            return languages;
        start = plus + 1;
    }
}

void PrintTo(const GoldenCase &golden, std::ostream *out)
{
    *out << golden.language << "/" << golden.name;
}

std::vector<GoldenCase> discoverCases()
{
    std::vector<GoldenCase> cases;
    std::error_code error;
    if (!fs::is_directory(casesRoot, error))
        return cases;
    for (const fs::directory_entry &folder : fs::directory_iterator(casesRoot, error)) {
        if (!folder.is_directory())
            continue;
        const std::vector<std::string> languages =
            languagesOfFolder(folder.path().filename().string());
        for (const fs::directory_entry &file : fs::directory_iterator(folder.path(), error)) {
            if (file.path().extension() != ".txt")
                continue;
            const std::string name = file.path().stem().string();
            const fs::path shared = folder.path() / (name + ".html");
            for (const std::string &language : languages) {
                const fs::path own = folder.path() / (name + "." + language + ".html");
                cases.push_back(
                    {language, name, file.path(), fs::exists(own, error) ? own : shared, shared});
            }
        }
    }
    std::sort(cases.begin(), cases.end(), [](const GoldenCase &a, const GoldenCase &b) {
        return std::tie(a.language, a.name) < std::tie(b.language, b.name);
    });
    return cases;
}

const std::vector<GoldenCase> &allCases()
{
    static const std::vector<GoldenCase> cases = discoverCases();
    return cases;
}

std::string readBytes(const fs::path &path, bool *ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Markdown languages obfuscate e-mail addresses at random; a fixed draw (95:
// only "@" and the characters that must be encoded are) makes their cases exact.
QString convert(const QString &note, const QString &language)
{
    if (language == QLatin1String("markdown") || language == QLatin1String("markdownextra") ||
        language == QLatin1String("multimarkdown")) {
        // The converter is given the note as the driver gives it to every converter.
        MarkdownConverter converter(ConversionDriver::noteForConverter(note));
        if (language == QLatin1String("markdownextra"))
            converter.setFlavour(MarkdownFlavour::markdownExtra());
        else if (language == QLatin1String("multimarkdown"))
            converter.setFlavour(MarkdownFlavour::multiMarkdown());
        converter.setRandomSourceForTesting([] { return 95; });
        return converter.transform();
    }
    return ConversionDriver::builtinConversion(note, language);
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool rewriting()
{
    const QByteArray value = qgetenv("LOREWICK_REWRITE_GOLDEN");
    return !value.isEmpty() && value != "0";
}

class GoldenCaseTest : public ::testing::TestWithParam<GoldenCase>
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
};

TEST_P(GoldenCaseTest, ConvertsToItsReference)
{
    const GoldenCase &golden = GetParam();
    ASSERT_TRUE(ConversionDriver::markupLanguageIdentifiers().contains(
        QString::fromStdString(golden.language)))
        << "the folder " << golden.language << " names no markup language";
    bool ok = false;
    const std::string note = readBytes(golden.input, &ok);
    ASSERT_TRUE(ok) << "cannot read " << golden.input;
    const std::string actual =
        convert(QString::fromStdString(note), QString::fromStdString(golden.language))
            .toUtf8()
            .toStdString();

    if (rewriting()) {
        // The output most languages of the folder write (the earliest named of
        // equally many) is the shared reference; a language that writes another
        // has one of its own.
        const std::vector<std::string> languages =
            languagesOfFolder(golden.input.parent_path().filename().string());
        std::vector<std::string> outputs;
        for (const std::string &language : languages)
            outputs.push_back(
                language == golden.language
                    ? actual
                    : convert(QString::fromStdString(note), QString::fromStdString(language))
                          .toUtf8()
                          .toStdString());
        std::string shared = outputs.front();
        std::ptrdiff_t most = 0;
        for (const std::string &output : outputs) {
            const std::ptrdiff_t count = std::count(outputs.cbegin(), outputs.cend(), output);
            if (count > most) {
                most = count;
                shared = output;
            }
        }
        const fs::path own =
            golden.sharedReference.parent_path() / (golden.name + "." + golden.language + ".html");
        std::error_code error;
        fs::remove(own, error);
        const fs::path target = actual == shared ? golden.sharedReference : own;
        for (const auto &[path, text] :
             {std::pair{golden.sharedReference, shared}, std::pair{target, actual}}) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
            ASSERT_TRUE(static_cast<bool>(out)) << "cannot write " << path;
        }
        GTEST_SKIP() << "reference rewritten: " << target;
    }

    const std::string expected = readBytes(golden.reference, &ok);
    ASSERT_TRUE(ok) << "no reference " << golden.reference
                    << " (LOREWICK_REWRITE_GOLDEN=1 writes it)";
    if (expected != actual) {
        ADD_FAILURE() << golden.language << "/" << golden.name
                      << ": the output differs from the reference (- reference, + output)\n"
                      << ::testing::internal::edit_distance::CreateUnifiedDiff(linesOf(expected),
                                                                               linesOf(actual))
                      << "reference: " << golden.reference.string()
                      << "\n(a deliberate change: rerun with LOREWICK_REWRITE_GOLDEN=1 and review "
                         "the diff)";
    }
}

// A note written with CR LF or CR line ends (another system, an editor elsewhere, a
// file read as it is on disk by an export) converts to exactly what the same note
// with line feeds does, in every language.
TEST_P(GoldenCaseTest, ConvertsAlikeWithCrLfAndCrLineEnds)
{
    if (rewriting())
        GTEST_SKIP() << "the references are being rewritten";
    const GoldenCase &golden = GetParam();
    bool ok = false;
    const QString note = QString::fromStdString(readBytes(golden.input, &ok));
    ASSERT_TRUE(ok) << "cannot read " << golden.input;
    const std::string expected = readBytes(golden.reference, &ok);
    ASSERT_TRUE(ok) << "no reference " << golden.reference;
    const QString language = QString::fromStdString(golden.language);
    for (const QString &lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        QString other = note;
        other.replace(u'\n', lineEnd);
        const std::string actual = convert(other, language).toUtf8().toStdString();
        if (expected != actual)
            ADD_FAILURE() << golden.language << "/" << golden.name << " with "
                          << (lineEnd.size() == 2 ? "CR LF" : "CR")
                          << " line ends (- LF output, + this)\n"
                          << ::testing::internal::edit_distance::CreateUnifiedDiff(
                                 linesOf(expected), linesOf(actual));
    }
}

std::string caseName(const ::testing::TestParamInfo<GoldenCase> &info)
{
    std::string name = info.param.language + "_" + info.param.name;
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCaseTest, ::testing::ValuesIn(allCases()), caseName);

// The table above is only as good as the folder it was read from: a build that
// cannot find the cases must fail rather than run no case at all.
TEST(GoldenCaseFolder, HoldsCasesForEveryBuiltInLanguage)
{
    ASSERT_TRUE(fs::is_directory(casesRoot)) << casesRoot << " is not a folder";
    for (const char *language : {"markdown", "markdownextra", "multimarkdown", "textile",
                                 "wikitext", "bbcode", "zephyl"}) {
        const auto count =
            std::count_if(allCases().cbegin(), allCases().cend(),
                          [language](const GoldenCase &c) { return c.language == language; });
        EXPECT_GT(count, 0) << "no case for " << language;
    }
    // A note kept for several languages is not kept again for one of them.
    for (std::size_t i = 1; i < allCases().size(); ++i) {
        EXPECT_FALSE(allCases()[i - 1].language == allCases()[i].language &&
                     allCases()[i - 1].name == allCases()[i].name)
            << "two notes named " << allCases()[i].name << " for " << allCases()[i].language;
    }
}

} // namespace
