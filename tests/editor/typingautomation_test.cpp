/*
 * Tests TypingAutomation::decide, which looks at the text, the selection and what was typed. It
 * answers Accept (let the keystroke in), Replace (put other text over a span) or TypingInsert
 * (insert text as if typed), naming an undo key for each replacement. A table runs return, tab,
 * backspace, bracket pairing and quotation marks through type(), which applies the answer to a
 * plain buffer. Further tests cover selectionAfter, when tab actions are read, spelling out
 * numbers, the roman and letter counters and the per-language settings.
 */
#include "editor/typingautomation.h"

#include "editor/texttokens.h"
#include "support/markedtext.h"

#include <gtest/gtest.h>

#include <utility>

// Texts in the tables mark the caret with U+2038 and a selection with U+2039 ... U+203A,
// since brackets are what much of the typing is about; a text without marks has the
// caret at its end.
namespace {

using Kind = TypingAutomation::Decision::Kind;
using TestSupport::angleMarks;
using Buffer = TestSupport::MarkedText;

// What the view does with a decision, on a plain buffer; a typing insertion meets the
// check again, as in the view.
struct Outcome
{
    Buffer buffer;
    TypingAutomation::Decision decision;
};

// Accept writes typed over the selection and leaves the caret after it. Replace writes
// decision.text over the decision's own span, which can differ from the selection, and takes the
// new selection from selectionAfter given the old one. TypingInsert puts the caret at
// selectLocation when given, else after the inserted text.
Outcome type(Buffer buffer, const QString &typed, const TypingAutomation::Context &context)
{
    Outcome outcome;
    outcome.decision = TypingAutomation::decide(buffer.text, buffer.selection.location,
                                                buffer.selection.length, typed, context);
    const TypingAutomation::Decision &decision = outcome.decision;
    switch (decision.kind) {
    case Kind::Accept:
        buffer.text.replace(buffer.selection.location, buffer.selection.length, typed);
        buffer.selection.location += typed.size();
        buffer.selection.length = 0;
        break;
    case Kind::Replace: {
        const auto [location, length] = TypingAutomation::selectionAfter(
            decision, buffer.selection.location, buffer.selection.length);
        buffer.text.replace(decision.location, decision.length, decision.text);
        buffer.selection.location = location;
        buffer.selection.length = length;
        break;
    }
    case Kind::TypingInsert: {
        // The insertion is fed back to decide over its own span, and any answer but acceptance
        // fails the row. The text is still applied, so the remaining checks report too.
        const TypingAutomation::Decision again = TypingAutomation::decide(
            buffer.text, decision.location, decision.length, decision.text, context);
        EXPECT_TRUE(again.accepted()) << "a typing insertion must be let in";
        buffer.text.replace(decision.location, decision.length, decision.text);
        buffer.selection.location =
            decision.selectLocation.value_or(decision.location + decision.text.size());
        buffer.selection.length = 0;
        break;
    }
    }
    outcome.buffer = buffer;
    return outcome;
}

// A fixed context: two tab actions, with "sig" holding two "{*}" places, and a spellOut that knows
// only "42", so rows give the same words whatever the locale.
TypingAutomation::Context contextFor(const QString &language)
{
    TypingAutomation::Context context;
    context.language = language;
    context.headlineBreakIdentifier = TypingAutomation::headlineBreakIdentifier(language);
    // A callable rather than a map, so decide can skip reading it; TabActionsAreReadOnlyAfterAWord
    // counts the calls.
    context.tabActions = [] {
        return QVariantMap{{QStringLiteral("sig"), QStringLiteral("Regards, {*} and {*}")},
                           {QStringLiteral("hw"), QStringLiteral("Hello World")}};
    };
    context.spellOut = [](const QString &word) {
        return word == QLatin1String("42") ? QStringLiteral("forty-two") : QString();
    };
    return context;
}

// Bit flags, combined per row with |. With None, alphanumeric lists and pairing are on, headlines
// get one break, and the quotation marks are those contextFor leaves.
enum Option {
    None = 0,
    AlphanumericOff = 1,
    PairingOff = 2,
    DoubleBreak = 4,
    Quotes2 = 8,
    Quotes9 = 16
};

// One table row: before and after are marked texts, typed is the key's text (empty for Backspace
// and Delete), and kind and undoKey are the expected decision. An empty undoKey stands for none
// and goes with every Accept and TypingInsert row. Counters go on past their width: "09." gives
// "10.", and a 20-digit counter, beyond qint64, still goes up by one. "Z." gives "AA.", but a
// two-letter counter like "AY." is continued only after "AX." on the line above.
struct Row
{
    const char *name;
    const char *language;
    const char16_t *before;
    const char16_t *typed;
    const char16_t *after; // without a caret mark only the text is compared
    Kind kind;
    const char *undoKey;
    int options = None;
};

// Backspace and Delete take one character: the tables write it selected.
const Row rows[] = {
    // Return: bullets
    {"bullet", "markdown", u"- item‸", u"\n", u"- item\n- ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"bullet keeps tabs", "markdown", u"\t\t* text‸", u"\n", u"\t\t* text\n\t\t* ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"empty item ends list", "markdown", u"a\n- ‸", u"\n", u"a\n\n‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"empty indented item keeps tab", "markdown", u"\t- ‸", u"\n", u"\t\n‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"caret after marker of an item", "markdown", u"- ‸item", u"\n", u"\n‸item", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"marker without its space ends list", "markdown", u"- x\n-‸", u"\n", u"- x\n\n‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"selection replaced by continuation", "markdown", u"- a‹bc›", u"\n", u"- a\n- ‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"plain line", "markdown", u"plain‸", u"\n", u"plain\n‸", Kind::Accept, ""},
    {"indented plain line", "markdown", u"\tplain‸", u"\n", u"\tplain\n\t‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    // Return: counters
    {"number", "markdown", u"3. text‸", u"\n", u"3. text\n4. ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"number with leading zero", "markdown", u"09. x‸", u"\n", u"09. x\n10. ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"long number does not overflow", "markdown", u"99999999999999999999. x‸", u"\n",
     u"99999999999999999999. x\n100000000000000000000. ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"empty number ends list", "markdown", u"3. ‸", u"\n", u"\n‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"tab-led number keeps only indent", "markdown", u"\t3. text‸", u"\n", u"\t3. text\n\t‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"lower roman", "markdown", u"iv text‸", u"\n", u"iv text\nv ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"upper roman", "markdown", u"IX text‸", u"\n", u"IX text\nX ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"roman l", "markdown", u"l text‸", u"\n", u"l text\nli ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"roman xl", "markdown", u"xl text‸", u"\n", u"xl text\nxli ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"word I counts as roman", "markdown", u"I think‸", u"\n", u"I think\nII ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"letter", "markdown", u"b. text‸", u"\n", u"b. text\nc. ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"letter Z", "markdown", u"Z. text‸", u"\n", u"Z. text\nAA. ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"letter AY in a running list", "markdown", u"AX. a\nAY. text‸", u"\n",
     u"AX. a\nAY. text\nAZ. ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"lower letters in a running list", "markdown", u"z. a\naa. text‸", u"\n",
     u"z. a\naa. text\nab. ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"first letter item", "markdown", u"a. item‸", u"\n", u"a. item\nb. ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"empty letter item ends list", "markdown", u"a. item\nb. ‸", u"\n", u"a. item\n\n‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"mixed-case letters do not count", "markdown", u"Ab. text‸", u"\n", u"Ab. text\n‸",
     Kind::Accept, ""},
    // A word ending in a period is no counter: the line stays as typed.
    {"etc", "markdown", u"etc.‸", u"\n", u"etc.\n‸", Kind::Accept, ""},
    {"etc and space", "markdown", u"etc. ‸", u"\n", u"etc. \n‸", Kind::Accept, ""},
    {"etc and more", "markdown", u"etc. and more‸", u"\n", u"etc. and more\n‸", Kind::Accept, ""},
    {"letters not following the list above", "markdown", u"a. item\nNB. 5‸", u"\n",
     u"a. item\nNB. 5\n‸", Kind::Accept, ""},
    {"mixed case alone", "markdown", u"Ab. ‸", u"\n", u"Ab. \n‸", Kind::Accept, ""},
    {"two letters without a list", "markdown", u"AY. text‸", u"\n", u"AY. text\n‸", Kind::Accept,
     ""},
    {"alphanumeric lists off", "markdown", u"3. text‸", u"\n", u"3. text\n‸", Kind::Accept, "",
     AlphanumericOff},
    {"roman off", "markdown", u"I think‸", u"\n", u"I think\n‸", Kind::Accept, "", AlphanumericOff},
    // Return: item tags and tables
    {"html item gets closed", "html", u"<li> text‸", u"\n", u"<li> text </li>\n<li> ‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"html item already closed", "html", u"<li> text </li>‸", u"\n", u"<li> text </li>\n<li> ‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"html bare item ends list", "html", u"<li> a </li>\n<li>‸", u"\n", u"<li> a </li>\n\n‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"html one-word item", "html", u"<li>word‸", u"\n", u"<li>word </li>\n<li> ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"bbcode item", "bbcode", u"[li] x‸", u"\n", u"[li] x [/li]\n[li] ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"bbcode star item has no closing", "bbcode", u"[*] x‸", u"\n", u"[*] x\n[*] ‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"mmd first table row", "multimarkdown", u"intro\n\n| a | b |‸", u"\n",
     u"intro\n\n| a | b |\n| ---- \t| ---- \t|  \n| ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"mmd later table row", "multimarkdown", u"| a | b |\n| c | d |‸", u"\n",
     u"| a | b |\n| c | d |\n| ‸", Kind::Replace, "UNDO_TEXT_ACTION"},
    {"textile never adds separator", "textile", u"| a | b |‸", u"\n", u"| a | b |\n| ‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    // Return: headlines
    {"headline double break", "markdown", u"## Title‸", u"\n", u"## Title\n\n‸", Kind::Replace,
     "UNDO_TEXT_ACTION", DoubleBreak},
    {"headline single without setting", "markdown", u"## Title‸", u"\n", u"## Title\n‸",
     Kind::Accept, ""},
    {"textile h1 doubles", "textile", u"h1. Title‸", u"\n", u"h1. Title\n\n‸", Kind::Replace,
     "UNDO_TEXT_ACTION", DoubleBreak},
    {"textile h2 does not", "textile", u"h2. Title‸", u"\n", u"h2. Title\n‸", Kind::Accept, "",
     DoubleBreak},
    // Tab
    {"indent selected lines", "markdown", u"‹a\nb\nc›", u"\t", u"‹\ta\n\tb\n\tc›", Kind::Replace,
     "UNDO_INDENTION_CHANGE"},
    {"final empty part gets no tab", "markdown", u"‹a\nb\n›", u"\t", u"‹\ta\n\tb\n›", Kind::Replace,
     "UNDO_INDENTION_CHANGE"},
    {"tab action with mark", "markdown", u"x sig‸", u"\t", u"x Regards, ‹{* MarkPoint *}› and {*}",
     Kind::Replace, "UNDO_TAB_ACTION"},
    {"tab action without mark", "markdown", u"hw‸ end", u"\t", u"Hello World‸ end", Kind::Replace,
     "UNDO_TAB_ACTION"},
    {"number spelled out", "markdown", u"is 42‸", u"\t", u"is forty-two‸", Kind::Replace,
     "UNDO_TAB_ACTION"},
    {"other word types tab", "markdown", u"word‸", u"\t", u"word\t‸", Kind::Accept, ""},
    {"mmd table cell", "multimarkdown", u"| a‸", u"\t", u"| a\t| ‸", Kind::Replace,
     "UNDO_TAB_ACTION"},
    {"markdown has no table help", "markdown", u"| a‸", u"\t", u"| a\t‸", Kind::Accept, ""},
    {"list indent", "markdown", u"text\n- ‸", u"\t", u"text\n\t- ‸", Kind::Replace,
     "UNDO_TAB_ACTION"},
    {"list indent at text start", "markdown", u"- ‸", u"\t", u"\t- ‸", Kind::Replace,
     "UNDO_TAB_ACTION"},
    {"marker without space types tab", "markdown", u"a -‸", u"\t", u"a -\t‸", Kind::Accept, ""},
    // Backspace
    {"outdent keeps the space", "markdown", u"\t\t-‹ ›x", u"", u"\t- x", Kind::Replace,
     "UNDO_INDENTION_CHANGE"},
    {"no tab: space deleted", "markdown", u"-‹ ›x", u"", u"-‸x", Kind::Accept, ""},
    {"not after a bullet", "markdown", u"\ta‹ ›x", u"", u"\ta‸x", Kind::Accept, ""},
    // Pairing
    {"paren at end", "markdown", u"‸", u"(", u"(‸)", Kind::TypingInsert, ""},
    {"bracket before space", "markdown", u"a ‸ b", u"[", u"a [‸] b", Kind::TypingInsert, ""},
    {"paren wraps selection", "markdown", u"a ‹word›", u"(", u"a (word)‸", Kind::Replace,
     "UNDO_TEXT_ACTION"},
    {"paren before letter", "markdown", u"‸word", u"(", u"(‸word", Kind::Accept, ""},
    {"selection starting with space is wrapped", "markdown", u"a‹ b›", u"(", u"a( b)‸",
     Kind::Replace, "UNDO_TEXT_ACTION"},
    {"pairing off", "markdown", u"‸", u"(", u"(‸", Kind::Accept, "", PairingOff},
    {"straight quote pair after space", "markdown", u"x ‸", u"\"", u"x \"‸\"", Kind::TypingInsert,
     ""},
    {"straight quote after letter", "markdown", u"x‸", u"\"", u"x\"‸", Kind::Accept, ""},
    // Typographic quotation marks (style 2: „ “)
    {"style 2 after space", "markdown", u"a ‸", u"\"", u"a „‸", Kind::TypingInsert, "",
     PairingOff | Quotes2},
    {"style 2 after letter", "markdown", u"a‸", u"\"", u"a“‸", Kind::TypingInsert, "",
     PairingOff | Quotes2},
    {"style 2 after closing mark", "markdown", u"“‸", u"\"", u"“„‸", Kind::TypingInsert, "",
     PairingOff | Quotes2},
    {"style 2 empty text", "markdown", u"‸", u"\"", u"„‸", Kind::TypingInsert, "",
     PairingOff | Quotes2},
    {"style 2 paired", "markdown", u"a ‸\nb", u"\"", u"a „‸“\nb", Kind::TypingInsert, "", Quotes2},
    {"style 2 paired after letter", "markdown", u"a‸", u"\"", u"a“‸", Kind::TypingInsert, "",
     Quotes2},
    {"spaced marks: caret between the spaces", "markdown", u"‸", u"\"", u"«\u2005‸\u2005»",
     Kind::TypingInsert, "", Quotes9},
    // Letters are let in at once
    {"letter typed", "markdown", u"- item‸", u"x", u"- itemx‸", Kind::Accept, ""},
};

// More row examples. An item left empty ends its list: the marker goes and an empty line stays.
// Roman counters count on, "l" to "li" and "xl" to "xli", and the word "I" counts as one. Tab
// indents every selected line but a final empty part, and "sig" turns its first "{*}" into a
// selected marker. A bracket is paired at the text's end and before a blank, is let in alone
// before a letter and wraps a selection.
class TypingAutomationTable : public ::testing::TestWithParam<Row>
{
};

} // namespace

TEST_P(TypingAutomationTable, DecidesAndEdits)
{
    const Row &row = GetParam();
    TypingAutomation::Context context = contextFor(QString::fromLatin1(row.language));
    // Every row sets these three switches itself, so the context's defaults for them never decide
    // a row.
    context.alphanumericListAutoContinue = !(row.options & AlphanumericOff);
    context.autoPairBraces = !(row.options & PairingOff);
    context.headlineDoubleBreak = row.options & DoubleBreak;
    // Style 2 and style 9 set the typographic opening and closing marks; style 9's marks hold a
    // U+2005 space on their inner side, so the caret lands between the two spaces.
    if (row.options & Quotes2) {
        context.openTag = QStringLiteral("„");
        context.closeTag = QStringLiteral("“");
    } else if (row.options & Quotes9) {
        context.openTag = QStringLiteral("«\u2005");
        context.closeTag = QStringLiteral("\u2005»");
    }
    const QString expected = QString::fromUtf16(row.after);
    const QString typed = QString::fromUtf16(row.typed);
    const Outcome outcome =
        type(TestSupport::parseMarked(QString::fromUtf16(row.before), angleMarks), typed, context);
    EXPECT_EQ(outcome.decision.kind, row.kind);
    // When the expected text has a mark, both sides are parsed and shown again, so caret and
    // selection are compared in one written form.
    if (expected.contains(angleMarks.caret) || expected.contains(angleMarks.open))
        EXPECT_EQ(
            TestSupport::showMarked(outcome.buffer, angleMarks),
            TestSupport::showMarked(TestSupport::parseMarked(expected, angleMarks), angleMarks));
    else
        EXPECT_EQ(outcome.buffer.text, expected);
    EXPECT_EQ(outcome.decision.undoKey, QString::fromLatin1(row.undoKey));
}

INSTANTIATE_TEST_SUITE_P(Rows, TypingAutomationTable, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             std::string name;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so every other character becomes '_'; the cast keeps a
                             // negative char away from std::isalnum.
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(TypingAutomation, BackspaceOutdentMovesTheCaretWithTheText)
{
    // Backspace after "\t- ": the caret stood after the space and stays after it.
    TypingAutomation::Decision decision =
        TypingAutomation::decide(QStringLiteral("\t- x"), 2, 1, QString(), contextFor({}));
    ASSERT_EQ(decision.kind, Kind::Replace);
    // decide gets the span {2,1}, the blank after "-" that Backspace would remove. The answer
    // removes the tab instead, so selectionAfter moves the caret from 3 to 2, still after the
    // blank in "- x".
    EXPECT_EQ(TypingAutomation::selectionAfter(decision, 3, 0),
              std::make_pair(qsizetype(2), qsizetype(0)));
    EXPECT_TRUE(decision.scrollToSelection);
}

TEST(TypingAutomation, LongReplacementsAndDeletionsAreLetIn)
{
    const auto context = contextFor(QStringLiteral("markdown"));
    // Typed "(\n", two characters, gets no pairing and is let in.
    EXPECT_TRUE(
        TypingAutomation::decide(QStringLiteral("- a"), 3, 0, QStringLiteral("(\n"), context)
            .accepted());
    // Deleting "a" is let in without a count update, while a typed blank asks for one.
    const auto deletion = TypingAutomation::decide(QStringLiteral("ab"), 0, 1, QString(), context);
    EXPECT_TRUE(deletion.accepted());
    EXPECT_FALSE(deletion.countUpdate);
    EXPECT_TRUE(TypingAutomation::decide(QStringLiteral("ab"), 2, 0, QStringLiteral(" "), context)
                    .countUpdate);
}

TEST(TypingAutomation, TabActionsAreReadOnlyAfterAWord)
{
    auto context = contextFor(QStringLiteral("markdown"));
    int reads = 0;
    context.tabActions = [&reads] {
        ++reads;
        return QVariantMap();
    };
    // After "a " no word stands before the caret and tabActions is never called; after "a" it is
    // called exactly once.
    TypingAutomation::decide(QStringLiteral("a "), 2, 0, QStringLiteral("\t"), context);
    EXPECT_EQ(reads, 0);
    TypingAutomation::decide(QStringLiteral("a"), 1, 0, QStringLiteral("\t"), context);
    EXPECT_EQ(reads, 1);
}

TEST(TypingAutomation, SpellsOutNumbersOfTheUsersLocale)
{
    // The real spellOut replaces the fixed one and reads the overridden locale; "4x2" is no
    // number, so the tab is let in. No fixture lifts the override, so the last line does it, and
    // EXPECT failures do not stop the test before it.
    TextTokens::overrideNumberLocaleForTesting(QStringLiteral("en_US"));
    auto context = contextFor(QStringLiteral("markdown"));
    context.spellOut = &TypingAutomation::spelledOutNumber;
    const struct
    {
        const char16_t *word;
        const char16_t *words;
    } cases[] = {{u"42", u"forty-two"}, {u"1,000", u"one thousand"}, {u"3.5", u"three point five"}};
    for (const auto &c : cases) {
        const QString word = QString::fromUtf16(c.word);
        const auto decision =
            TypingAutomation::decide(word, word.size(), 0, QStringLiteral("\t"), context);
        EXPECT_EQ(decision.text, QString::fromUtf16(c.words)) << word.toStdString();
    }
    EXPECT_TRUE(TypingAutomation::decide(QStringLiteral("4x2"), 3, 0, QStringLiteral("\t"), context)
                    .accepted());
    TextTokens::overrideNumberLocaleForTesting(std::nullopt);
}

TEST(TypingAutomation, RomanCounters)
{
    // Zero and negatives have no roman form, and 4000 is written with four M's. convertToNormal
    // reads upper-case letters only: "IV " with a trailing blank is 4, while "iv" and the empty
    // text are 0.
    EXPECT_EQ(TypingAutomation::convertToRoman(0), QString());
    EXPECT_EQ(TypingAutomation::convertToRoman(-4), QString());
    EXPECT_EQ(TypingAutomation::convertToRoman(1994), QStringLiteral("MCMXCIV"));
    EXPECT_EQ(TypingAutomation::convertToRoman(4000), QStringLiteral("MMMM"));
    EXPECT_EQ(TypingAutomation::convertToNormal(QStringLiteral("MCMXCIV")), 1994);
    EXPECT_EQ(TypingAutomation::convertToNormal(QStringLiteral("IV ")), 4);
    EXPECT_EQ(TypingAutomation::convertToNormal(QStringLiteral("iv")), 0);
    EXPECT_EQ(TypingAutomation::convertToNormal(QString()), 0);
}

TEST(TypingAutomation, LetterCounters)
{
    // Letters count from A = 1 with no zero digit: 27 is AA, 52 AZ, 53 BA, 702 = 26 × 26 + 26 is
    // ZZ and 703 AAA. Each pair is checked both ways, and 0 has no letters.
    const std::pair<qint64, const char *> cases[] = {
        {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto &[value, letters] : cases) {
        EXPECT_EQ(TypingAutomation::convertIntValueToAlphaCount(value),
                  QString::fromLatin1(letters));
        EXPECT_EQ(TypingAutomation::convertAlphaCountToNormal(QString::fromLatin1(letters)), value);
    }
    EXPECT_EQ(TypingAutomation::convertIntValueToAlphaCount(0), QString());
}

TEST(TypingAutomation, PerLanguageAnswers)
{
    // Markdown Extra's list types end with "|", html has "<li>" alone, and no language gives the
    // three bullets. Textile has table help but no automatic header row, as its table row shows.
    // Wikitext's headline break identifier is "==", and no language has none.
    EXPECT_EQ(TypingAutomation::availableListTypes(QStringLiteral("markdownextra")).last(),
              QStringLiteral("|"));
    EXPECT_EQ(TypingAutomation::availableListTypes(QStringLiteral("html")),
              QStringList{QStringLiteral("<li>")});
    EXPECT_EQ(TypingAutomation::availableListTypes(QString()),
              (QStringList{QStringLiteral("*"), QStringLiteral("-"), QStringLiteral("+")}));
    EXPECT_TRUE(TypingAutomation::performTableEditingHelp(QStringLiteral("textile")));
    EXPECT_FALSE(TypingAutomation::performTableAutoHeader(QStringLiteral("textile")));
    EXPECT_FALSE(TypingAutomation::performTableEditingHelp(QString()));
    EXPECT_EQ(TypingAutomation::headlineBreakIdentifier(QStringLiteral("wikitext")),
              QStringLiteral("=="));
    EXPECT_EQ(TypingAutomation::headlineBreakIdentifier(QString()), QString());
}
