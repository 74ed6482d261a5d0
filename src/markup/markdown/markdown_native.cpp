/*
 * Turns the Markdown text held in `str` into HTML by running a fixed list of passes in
 * `transform`, each rewriting `str` in place. Code spans, code blocks and inline links are swapped
 * early for `%SavedCodeBlockN%` and `%SavedLinkN%` tokens, with the originals kept in
 * `codeBlocksEscaped` and `linksEscaped` and creation order in `codeTokens_` and `linkTokens_`.
 * They are put back near the end, so the emphasis, heading, list and quote passes never see their
 * contents. Backslash escapes are likewise held as `<%%NN%%>` tokens between `escapeCharacters`
 * and `unescapeCharacters`. The flavour map set by `setFlavour` decides which optional passes run.
 */
#include "markup/markdown/markdown_native.h"

#include "platform/log.h"
#include "platform/userdefaults.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <exception>

namespace {

// ---- character classes -------------------------------------------------------------

bool isBlank(QChar c)
{
    // A tab, or any Unicode space separator; line-break characters are left out here so they can
    // be tested on their own.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF, VT, FF and CR (0x0A to 0x0D), NEL, and the Unicode line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isWhite(QChar c)
{
    return isBlank(c) || isLineBreak(c);
}

template<typename Pred>
QString trimmedBy(QStringView text, Pred pred)
{
    // Moves both ends inward while the predicate holds; if every character matches, start meets
    // end and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && pred(text.at(start)))
        ++start;
    while (end > start && pred(text.at(end - 1)))
        --end;
    return text.mid(start, end - start).toString();
}

QString trimWhite(QStringView text)
{
    return trimmedBy(text, isWhite);
}

QString trimBlanks(QStringView text)
{
    return trimmedBy(text, isBlank);
}

QString trimLineBreaks(QStringView text)
{
    return trimmedBy(text, isLineBreak);
}

bool isAllBlank(QStringView text)
{
    // An empty view has no character to fail on, so it counts as all blank.
    for (const QChar c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

bool isAllDigits(QStringView text)
{
    // An empty view also counts as all digits; callers that test the text before a ". " rely on
    // this for a dot at the very start.
    for (const QChar c : text) {
        if (c.category() != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

// A line of a text as [start, end), the line end not included.
struct LineSpan
{
    qsizetype start;
    qsizetype end;
};

// Splits at every line-break character, as a split at the newline character set
// does: CR LF gives an empty piece between the two.
QList<LineSpan> splitAtLineBreaks(QStringView text)
{
    // Example: "a\r\nb" gives the spans [0,1), [2,2) and [3,4), that is "a", "" and "b". A text
    // ending in a break gets a final empty span, and an empty text gives one empty span.
    QList<LineSpan> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines.append({start, i});
            start = i + 1;
        }
    }
    lines.append({start, text.size()});
    return lines;
}

QStringList splitLinesAtBreaks(QStringView text)
{
    QStringList pieces;
    for (const LineSpan &line : splitAtLineBreaks(text))
        pieces.append(text.mid(line.start, line.end - line.start).toString());
    return pieces;
}

// ---- placeholder restore ------------------------------------------------------------

// What "for every token from the newest down, replace its first occurrence in the
// text by its piece" gives, in linear time: a newer piece may hold older tokens, so
// those are put into the pieces first, then the text is scanned once. Returns the
// tokens that reached the text (directly or inside a piece that did).
QSet<QString> restoreNewestFirst(QString &text, const QStringList &tokens,
                                 const PlaceholderStore &store, const QString &marker)
{
    // Fast path: if no stored piece contains the marker, no piece can hold another token, so a
    // single first-occurrence pass over the text gives the same result.
    bool nesting = false;
    for (auto it = store.cbegin(); it != store.cend() && !nesting; ++it)
        nesting = it.value().contains(marker);
    if (!nesting) {
        QSet<QString> used;
        Markup_Native::putBackFirstOccurrences(text, store, &used);
        return used;
    }

    PlaceholderStore resolved;
    QSet<QString> consumed;
    QHash<QString, QStringList> nested;
    // Tokens are visited oldest first. Each piece that holds the marker receives the older
    // resolved pieces that no earlier piece has consumed yet. Every token placed inside a piece is
    // marked as consumed, so it is never placed again, whether into another piece or into the
    // text.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        const auto found = store.constFind(token);
        if (found == store.cend())
            continue;
        QString piece = found.value();
        if (piece.contains(marker)) {
            PlaceholderStore older;
            for (qsizetype j = 0; j < i; ++j) {
                const QString &olderToken = tokens.at(j);
                if (resolved.contains(olderToken) && !consumed.contains(olderToken))
                    older.insert(olderToken, resolved.value(olderToken));
            }
            QSet<QString> used;
            Markup_Native::putBackFirstOccurrences(piece, older, &used);
            for (const QString &u : std::as_const(used)) {
                consumed.insert(u);
                nested[token].append(u);
            }
        }
        resolved.insert(token, piece);
    }
    // Only the pieces that no other piece took in go into the text directly; the consumed ones
    // travel inside their holders.
    PlaceholderStore top;
    for (auto it = resolved.cbegin(); it != resolved.cend(); ++it) {
        if (!consumed.contains(it.key()))
            top.insert(it.key(), it.value());
    }
    QSet<QString> used;
    Markup_Native::putBackFirstOccurrences(text, top, &used);
    QSet<QString> restored;
    // Starts from the tokens placed in the text and follows the nesting map to collect every token
    // that reached the text through a holder. The restored set keeps a token from being visited
    // twice.
    QStringList pending(used.cbegin(), used.cend());
    while (!pending.isEmpty()) {
        const QString token = pending.takeLast();
        if (restored.contains(token))
            continue;
        restored.insert(token);
        pending += nested.value(token);
    }
    return restored;
}

// ---- links --------------------------------------------------------------------------------

// The titled link rows can only match inside one line, and only on a line that
// holds "](", then ' "', then '")' in that order; running them on such lines alone
// gives the same matches without their cubic backtracking on lines full of
// untitled links.
bool mayHoldTitledLink(QStringView line)
{
    // Example: `[a](b "t")` has "](" at 2, then ' "', then '")', so it returns true; `[a](b)` has
    // no ' "' after the "](" and returns false.
    const qsizetype open = line.indexOf(u"](");
    if (open < 0)
        return false;
    const qsizetype quote = line.indexOf(u" \"", open + 2);
    return quote >= 0 && line.indexOf(u"\")", quote + 2) >= 0;
}

struct FoundMatch
{
    TextRange range; // in the whole text
    RegexMatch match; // in the text it was found in (the whole text or one line)
};

QList<FoundMatch> findMatches(const QString &text, const Regex &regex, bool titledRow)
{
    QList<FoundMatch> found;
    // Untitled rows search the whole text at once, so their match ranges already count from the
    // text's start.
    if (!titledRow) {
        for (const RegexMatch &m : regex.matches(text))
            found.append({m.range(0), m});
        return found;
    }
    for (const LineSpan &line : splitAtLineBreaks(text)) {
        const QStringView view = QStringView(text).mid(line.start, line.end - line.start);
        if (!mayHoldTitledLink(view))
            continue;
        // Line-relative ranges are shifted by the line's start. The match itself stays
        // line-relative, because template expansion works on the text it was found in.
        for (const RegexMatch &m : regex.matches(view.toString()))
            found.append({{m.range(0).location + line.start, m.range(0).length}, m});
    }
    return found;
}

bool isTitledRow(const RegexRule &row)
{
    // Only these two rows take the per-line search; they are the rows whose pattern needs the ' "'
    // title part.
    return row.name == u"imageWithTitle" || row.name == u"hyperlinkNamedWithTitle";
}

// ---- escapes ---------------------------------------------------------------------------------

struct EscapeRow
{
    char16_t character;
    const char16_t *token;
    const char16_t *restored;
};

// Each escapable character maps to a token built from "<%%", a two-digit number and "%%>". Every
// token gives back its single character, except the backtick row, which gives back a blank before
// the backtick.
const EscapeRow escapeRows[] = {
    {u'\\', u"<%%01%%>", u"\\"}, {u'*', u"<%%02%%>", u"*"},  {u'_', u"<%%03%%>", u"_"},
    {u'{', u"<%%04%%>", u"{"},   {u'}', u"<%%05%%>", u"}"},  {u'(', u"<%%06%%>", u"("},
    {u')', u"<%%07%%>", u")"},   {u'[', u"<%%08%%>", u"["},  {u']', u"<%%09%%>", u"]"},
    {u'>', u"<%%10%%>", u">"},   {u'#', u"<%%11%%>", u"#"},  {u'.', u"<%%12%%>", u"."},
    {u'!', u"<%%13%%>", u"!"},   {u'+', u"<%%14%%>", u"+"},  {u'-', u"<%%15%%>", u"-"},
    {u'`', u"<%%16%%>", u" `"},  {u'|', u"<%%17%%>", u"|"},
};

// The backtick row's token, so that `codeBlockSave` can turn a backslash-escaped backtick inside
// code back into what was typed.
const QString protectedBacktickToken = QStringLiteral("<%%16%%>");

// A list marker "*" is kept from the emphasis rows behind this character while
// they run (a noncharacter, so no note holds it by accident).
const QChar bulletStandIn(0xFDD0);

QString withArg(const char *format, const QString &argument)
{
    // Only the first "%@" is replaced; a format without one comes back unchanged.
    QString text = QString::fromLatin1(format);
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

// ---- flavours -----------------------------------------------------------------------------

QVariantMap MarkdownFlavour::markdownExtra()
{
    // Bibliography is the only feature set to false here. Table of contents and abbreviations are
    // not listed at all, so their passes are skipped.
    return {{tables_piped, true},    {tilde_strike, true},    {bibliography, false},
            {footnotes, true},       {definition_list, true}, {javascript_anchors, true}};
}

QVariantMap MarkdownFlavour::multiMarkdown()
{
    // Unlike the Extra map, strikethrough is off and table of contents, abbreviations and
    // bibliography are on.
    return {{tables_piped, true},    {toc_create, true},   {tilde_strike, false},
            {abbreviations, true},   {bibliography, true}, {footnotes, true},
            {definition_list, true}, {javascript_anchors, true}};
}

// ---- set-up --------------------------------------------------------------------------------

Markdown_Native::Markdown_Native(const QString &text)
{
    // `setUp` resets every store and switch, so a freshly built object starts with no saved code,
    // links or flavour.
    setUp(text);
}

Markdown_Native::Markdown_Native(const QString &text, const QVariantMap &flavour)
{
    setUp(text);
    setFlavour(flavour);
}

void Markdown_Native::setUp(const QString &text)
{
    setHTML5orXHTML();
    codeBlocksEscaped.clear();
    linksEscaped.clear();
    extendToMarkdownExtra = false;
    extendToMultiMarkdown = false;
    mdFlavour.clear();
    definitionBlocksEscaped.clear();
    random_ = [] { return int(QRandomGenerator::global()->bounded(1, 100)); };
    initWithString(text, regexMarkdown());
}

void Markdown_Native::setFlavour(const QVariantMap &flavour)
{
    mdFlavour = flavour;
    // Only the presence of the key is tested, not its value, so an entry set to false still
    // selects the script-based anchors.
    if (flavour.contains(QLatin1String(MarkdownFlavour::javascript_anchors))) {
        javaScriptHashStart = QStringLiteral("javascript:;\" onclick=\"document.location.hash='");
        javaScriptHashEnd = QStringLiteral("';");
    } else {
        javaScriptHashStart = QStringLiteral("#");
        javaScriptHashEnd = QString(QLatin1String(""));
    }
}

bool Markdown_Native::flag(const char *key) const
{
    // A key missing from the flavour map reaches `boolFromValue` as an empty QVariant.
    return UserDefaults::boolFromValue(mdFlavour.value(QLatin1String(key)));
}

// These rows run in `firstSimpleTransform`, before block quotes, tables and lists are built.
// Setext headings and horizontal rules therefore become HTML before those passes look at the text.
RegexRules Markdown_Native::firstRegexMarkdown() const
{
    // The rule rows are written with possessive quantifiers: the same lines match
    // (nothing after the dash run can be given back and still end the line), without
    // the quadratic backtracking on long lines of dashes. The heading rows first look
    // whether the next line starts with the underline character at all (the lazy
    // title cannot cross a line end), which spares the lazy walk on other lines.
    return {
        RegexRule::regex(QStringLiteral("headline1Alternative"),
                         QStringLiteral("(?m)^(?=.*+\\n=)(.+?)[ ]*\\n(=+)[ ]*\\n+"),
                         QStringLiteral("<h1>$1</h1>\n")),
        RegexRule::regex(QStringLiteral("headline2Alternative"),
                         QStringLiteral("(?m)^(?=.*+\\n-)(.+?)[ ]*\\n(-+)[ ]*\\n+"),
                         QStringLiteral("<h2>$1</h2>\n")),
        RegexRule::regex(QStringLiteral("horizontalLineDash"),
                         QStringLiteral("(?m)^[ ]{0,3}([-]++)[ -]*+$"),
                         QStringLiteral("<hr") + HTML_close),
        RegexRule::regex(QStringLiteral("horizontalLineAsterik"),
                         QStringLiteral("(?m)^[ ]{0,3}([*]++)[ *]*+$"),
                         QStringLiteral("<hr") + HTML_close),
        RegexRule::regex(QStringLiteral("horizontalLineUnderscore"),
                         QStringLiteral("(?m)^[ ]{0,3}([_]++)[ _]*+$"),
                         QStringLiteral("<hr") + HTML_close),
    };
}

// Row order matters. Image rows come before the link rows, or the link rows would take the
// "[..](..)" inside "![..](..)" and leave the "!" behind. Titled rows come before untitled ones,
// or `[a](b "t")` would match the untitled row with the address `b "t"`.
RegexRules Markdown_Native::regexMarkdownLinks() const
{
    // The address rows test for a preceding '="' after their first character rather
    // than before it: the same matches, but the search can skip ahead to a literal
    // first character instead of trying every position.
    return {
        RegexRule::regex(QStringLiteral("imageWithTitle"),
                         QStringLiteral(R"~(!\[(.*?)\]\(((.*?)) "(.*?)"\))~"),
                         QStringLiteral(R"~(<img src=\"$2\" alt=\"$1\" title=\"$4\")~") + HTML_close),
        RegexRule::regex(QStringLiteral("image"), QStringLiteral(R"~(!\[(.*?)\]\(((.*?))\))~"),
                         QStringLiteral(R"~(<img src=\"$2\" alt=\"$1\")~") + HTML_close),
        RegexRule::regex(QStringLiteral("hyperlinkNamedWithTitle"),
                         QStringLiteral(R"~(\[(.*?)\]\(((.*?)) "(.*?)"\))~"),
                         QStringLiteral(R"~(<a href=\"$2\" title=\"$4\">$1</a>)~")),
        RegexRule::regex(QStringLiteral("hyperlinkNamed"), QStringLiteral(R"~(\[(.*?)\]\(((.*?))\))~"),
                         QStringLiteral(R"~(<a href=\"$2\">$1</a>)~")),
        RegexRule::regex(
            QStringLiteral("hyperlink"),
            QStringLiteral(
                R"~(<(?<!=\"<)(http[s]{0,1}:\/\/[a-zA-Z0-9-]?+\.?)(([a-zA-Z0-9-][a-zA-Z0-9-]+\.)+[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+)>)~"),
            QStringLiteral(R"~(<a href=\"$1$2\">$1$2</a>)~")),
        // Addresses in angle brackets that the row above does not take (a short
        // first host label, a host without a dot, a port): without this row the
        // browser would swallow them as unknown tags.
        RegexRule::regex(QStringLiteral("hyperlinkAngled"),
                         QStringLiteral(R"~(<(?<!=\"<)(https?://[^\s<>"]+)>)~"),
                         QStringLiteral(R"~(<a href=\"$1\">$1</a>)~")),
        RegexRule::regex(
            QStringLiteral("hyperlinkPlain"),
            QStringLiteral(
                R"~((h(?<!=\"h)ttp[s]{0,1}:\/\/[a-zA-Z0-9-]?+\.?)(([a-zA-Z0-9-][a-zA-Z0-9-]+\.)+[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+))~"),
            QStringLiteral("$1$2")),
    };
}

// The double-marker rows must come before the single ones: on "**x**", the single-star row would
// first pair the two leading stars around nothing. The emphasis rows match across line ends, which
// is why list bullets are protected around them.
RegexRules Markdown_Native::regexMarkdown() const
{
    return {
        RegexRule::dotAll(QStringLiteral("boldAlternative"), QStringLiteral("\\_\\_(.*?)\\_\\_"),
                          QStringLiteral("<strong>$1</strong>")),
        RegexRule::dotAll(QStringLiteral("bold"), QStringLiteral("\\*\\*(.*?)\\*\\*"),
                          QStringLiteral("<strong>$1</strong>")),
        RegexRule::dotAll(QStringLiteral("inverseAlternative"), QStringLiteral("\\_(.*?)\\_"),
                          QStringLiteral("<em>$1</em>")),
        RegexRule::dotAll(QStringLiteral("inverseRegular"), QStringLiteral("\\*(.*?)\\*"),
                          QStringLiteral("<em>$1</em>")),
        RegexRule::regex(QStringLiteral("headline6"), QStringLiteral("(?m)^[#]{6,6}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h6>$1</h6>")),
        RegexRule::regex(QStringLiteral("headline5"), QStringLiteral("(?m)^[#]{5,5}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h5>$1</h5>")),
        RegexRule::regex(QStringLiteral("headline4"), QStringLiteral("(?m)^[#]{4,4}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h4>$1</h4>")),
        RegexRule::regex(QStringLiteral("headline3"), QStringLiteral("(?m)^[#]{3,3}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h3>$1</h3>")),
        RegexRule::regex(QStringLiteral("headline2"), QStringLiteral("(?m)^[#]{2,2}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h2>$1</h2>")),
        RegexRule::regex(QStringLiteral("headline1"), QStringLiteral("(?m)^[#]{1,1}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h1>$1</h1>")),
    };
}

// ---- transform -----------------------------------------------------------------------------

void Markdown_Native::normalise()
{
    // Two leading line feeds give a block on the first line the blank-line context that the code
    // block pattern and the list patterns require.
    QString joined;
    joined.reserve(str.size() + 4);
    joined += QLatin1String("\n\n");
    qsizetype start = 0;
    const QStringView view(str);
    while (true) {
        const qsizetype end = str.indexOf(u'\n', start);
        // Lines are cut only at LF here, so a CR stays inside its line. A line that is entirely
        // blank is emptied but kept.
        const QStringView line = view.mid(start, (end < 0 ? str.size() : end) - start);
        if (!isAllBlank(line))
            joined += line;
        if (end < 0)
            break;
        joined += u'\n';
        start = end + 1;
    }
    joined += u'\n';
    // Four spaces become a tab anywhere in the text, so indentation is measured in tabs
    // afterwards. Eight spaces become two tabs, and a hard break written as four spaces before a
    // line end arrives at `nl2br` as a tab before the line feed.
    joined = Regex::replaceLiteral(joined, QStringLiteral("    "), QStringLiteral("\t"));

    // Replacing three line feeds by two until none are left leaves every run of
    // three or more as two.
    QString collapsed;
    collapsed.reserve(joined.size());
    qsizetype run = 0;
    // Example: "a\n   \n\n\nb" becomes "\n\na\n\n\n\nb\n" after the joining above, then
    // "\n\na\n\nb\n" here.
    for (const QChar c : std::as_const(joined)) {
        if (c == u'\n') {
            if (++run > 2)
                continue;
        } else {
            run = 0;
        }
        collapsed += c;
    }
    str = collapsed;
}

QString Markdown_Native::transform()
{
    // Empty or white-only input comes back unchanged, without the line feeds that `normalise`
    // would add.
    if (trimWhite(str).isEmpty())
        return str;
    normalise();

    struct Step
    {
        // A pass that rewrites `str`; the table below lists the passes in the order they run.
        void (Markdown_Native::*pass)();
        // When this is set, the pass runs only if `flag` reports the flavour key as true.
        const char *flavourKey;
        // A log line whose "%@" is filled in with the exception text.
        const char *logText;
    };
    // Inline links are turned into HTML before the code comes back, so that link
    // syntax written inside code stays as written.
    static const Step steps[] = {
        {&Markdown_Native::codeBlockSave, nullptr, "EXCEPTIOM: - codeBlockSave - %@"},
        {&Markdown_Native::linkSave, nullptr, "EXCEPTIOM: - linkSave - %@"},
        {&Markdown_Native::firstSimpleTransform, nullptr, "EXCEPTIOM: - firstSimpleTransform - %@"},
        {&Markdown_Native::quoteBlockFormatting, nullptr, "EXCEPTIOM: - quoteBlockFormatting - %@"},
        {&Markdown_Native::performTables, MarkdownFlavour::tables_piped,
         "EXCEPTIOM: - performTables - %@"},
        {&Markdown_Native::runSimpleTransform, nullptr, "EXCEPTIOM: - simpleTransform - %@"},
        {&Markdown_Native::toc_create, MarkdownFlavour::toc_create, "EXCEPTIOM: - toc_create - %@"},
        {&Markdown_Native::performList, nullptr, "EXCEPTIOM: - performList - %@"},
        {&Markdown_Native::quoteBlockFormatting, nullptr, "EXCEPTIOM: - quoteBlockFormatting - %@"},
        {&Markdown_Native::escapeCharacters, nullptr, "EXCEPTIOM: - escapeCharacters - %@"},
        {&Markdown_Native::strikethrough, MarkdownFlavour::tilde_strike,
         "EXCEPTIOM: - strikethrough - %@"},
        {&Markdown_Native::nl2br, nullptr, "EXCEPTIOM: - nl2br - %@"},
        {&Markdown_Native::encodeEmailAddress, nullptr, "EXCEPTIOM: - encodeEmailAddress - %@"},
        {&Markdown_Native::performAbbreviations, MarkdownFlavour::abbreviations,
         "EXCEPTIOM: - abbreviations - %@"},
        {&Markdown_Native::performBibliography, MarkdownFlavour::bibliography,
         "EXCEPTIOM: - performBibliography - %@"},
        {&Markdown_Native::performFootNotes, MarkdownFlavour::footnotes,
         "EXCEPTIOM: - performFootNotes - %@"},
        {&Markdown_Native::referenceStyleFormatting, nullptr,
         "EXCEPTIOM: - referenceStyleFormatting - %@"},
        {&Markdown_Native::performDefinitionBlock, MarkdownFlavour::definition_list,
         "EXCEPTIOM: - performDefinitionBlock - %@"},
        {&Markdown_Native::returDefinitionBlocks, MarkdownFlavour::definition_list,
         "EXCEPTIOM: - returDefinitionBlocks - %@"},
        {&Markdown_Native::linkReturn, nullptr, "EXCEPTIOM: -[self  linkReturn - %@"},
        {&Markdown_Native::codeBlockReturn, nullptr, "EXCEPTIOM: - codeBlockReturn - %@"},
        {&Markdown_Native::codeBlockReturn, nullptr, "EXCEPTIOM: - codeBlockReturn 2 - %@"},
        {&Markdown_Native::unescapeCharacters, nullptr, "EXCEPTIOM: - unescapeCharacters - %@"},
        {&Markdown_Native::performPBlocking, nullptr, "EXCEPTIOM: - performPBlocking - %@"},
    };
    // Each pass runs on whatever `str` the earlier passes left. A pass that throws is logged and
    // skipped, and the rest still run. Block quotes are built twice, after the first simple rows
    // and again after lists. `codeBlockReturn` also runs twice: each call drops the tokens it
    // placed from the store, so the second call handles only tokens still left there.
    for (const Step &step : steps) {
        if (step.flavourKey && !flag(step.flavourKey))
            continue;
        try {
            (this->*step.pass)();
        } catch (const std::exception &e) {
            Log::message(withArg(step.logText, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            Log::message(withArg(step.logText, QStringLiteral("unknown exception")));
        }
    }
    return str;
}

void Markdown_Native::firstSimpleTransform()
{
    // The heading and rule rows run in their listed order over the whole working text.
    for (const RegexRule &row : firstRegexMarkdown())
        replaceMatchesWithPattern(row.pattern, row.templateText, row.dotMatch);
}

void Markdown_Native::runSimpleTransform()
{
    // The bullets must be hidden only while the emphasis rows run, and be back before
    // `performList`, which searches for "*", "+" and "-".
    protectListBullets();
    simpleTransform();
    restoreListBullets();
}

// The emphasis rows pair "*" across line ends, so the markers of two "*" list items
// would become an em element before the list pass sees them. A "*" that starts a
// line (after blanks) and is followed by a blank is a list marker, never emphasis.
void Markdown_Native::protectListBullets()
{
    if (!str.contains(u'*'))
        return;
    const Regex marker(QStringLiteral("(?m)^([ \\t]*)\\*(?=[ \\t])"));
    str = marker.replaceAll(str, [](const RegexMatch &m) {
        return m.captured(1) + bulletStandIn;
    });
}

void Markdown_Native::restoreListBullets()
{
    str.replace(bulletStandIn, u'*');
}

// ---- code and escapes ---------------------------------------------------------------------

QString Markdown_Native::hardenHTML(const QString &text)
{
    // Only "&", "<" and ">" are replaced; quotes are kept as typed, since the result goes between
    // code tags and not into an attribute. Example: "a < b" becomes "a &lt; b".
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        default: out += c;
        }
    }
    return out;
}

QString Markdown_Native::nextCodeToken()
{
    // The counter is never reset, so tokens stay distinct within one object. `codeTokens_` keeps
    // their creation order, which `restoreNewestFirst` reads.
    const QString token = QStringLiteral("%SavedCodeBlock") + QString::number(codeCounter_++) +
                          QLatin1Char('%');
    codeTokens_.append(token);
    return token;
}

void Markdown_Native::codeBlockSave()
{
    // Code shows as written: a protected backtick inside it is given back as the
    // blank, backslash and backtick that were typed.
    const auto literalCode = [](QString code) {
        // Used only for single-backtick spans and indented blocks. Double-backtick spans are saved
        // before the protection step, so they never hold the token.
        return code.replace(protectedBacktickToken, QStringLiteral(" \\`"));
    };

    // 1. Double-backtick spans.
    {
        QList<RangeReplacement> replacements;
        // The whole match is stored, and every "``" pair is then removed from it. Example:
        // "``a`b``" becomes "<code>a`b</code>".
        for (const RegexMatch &m : matchesForPattern(QStringLiteral("(?s)[`]{2,}(.*?)[`]{2,}"))) {
            const QString token = nextCodeToken();
            QString code = m.captured(0);
            code.replace(QStringLiteral("``"), QString());
            codeBlocksEscaped.insert(token, QStringLiteral("<code>") + hardenHTML(code) +
                                                QStringLiteral("</code>"));
            replacements.append({m.range(0), token});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }

    // 2. A backtick escaped after a blank can neither open nor close a span.
    str = Regex::replaceLiteral(str, QStringLiteral(" \\`"), protectedBacktickToken);

    // 3. Single-backtick spans.
    {
        QList<RangeReplacement> replacements;
        for (const RegexMatch &m :
             matchesForDotMatchedPattern(QStringLiteral("(?s)[`]{1,1}(.*?)[`]{1,1}"))) {
            const QString token = nextCodeToken();
            QString code = literalCode(m.captured(0));
            // Every backtick is removed, which strips the two delimiters. Example: "`x<y`" becomes
            // "<code>x&lt;y</code>".
            code.remove(u'`');
            codeBlocksEscaped.insert(token, QStringLiteral("<code>") + hardenHTML(code) +
                                                QStringLiteral("</code>"));
            replacements.append({m.range(0), token});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }

    // 4. Indented code blocks.
    {
        QList<RangeReplacement> replacements;
        const QList<RegexMatch> matches = matchesForPattern(
            QStringLiteral("(?m)(\n\n|\\A\n)((?>^[ ]*\t[ ]?.+\n(.\n)*\n*)+)"));
        for (const RegexMatch &m : matches) {
            const QString matched = m.captured(0);
            QStringList pieces = splitLinesAtBreaks(matched);
            // For a match "\n\n\tx\n", the pieces are "", "", "\tx" and ""; dropping the last
            // piece and the first two leaves "\tx".
            if (!pieces.isEmpty())
                pieces.removeLast();
            for (int i = 0; i < 2 && !pieces.isEmpty(); ++i)
                pieces.removeFirst();
            if (!pieces.isEmpty()) {
                const QString &last = pieces.constLast();
                bool onlySpacesAndTabs = true;
                for (const QChar c : last)
                    onlySpacesAndTabs = onlySpacesAndTabs && (c == u' ' || c == u'\t');
                if (onlySpacesAndTabs)
                    pieces.removeLast();
            }
            QString code;
            // Each line loses its first character, which is the indenting tab when the line starts
            // with one, and gets back a line feed.
            for (QString &piece : pieces) {
                if (!piece.isEmpty())
                    piece.remove(0, 1);
                code += piece;
                code += u'\n';
            }
            code = rtrim_Qndr(literalCode(code));
            const QString token = nextCodeToken();
            codeBlocksEscaped.insert(token, QStringLiteral("<pre><code>") + hardenHTML(code) +
                                                QStringLiteral("</code></pre>\n"));
            // The blank lines around the block stay in the text.
            TextRange range = m.range(0);
            // Example: a match "\n\n\tx\n\n" shrinks to "\tx". The surrounding line feeds stay in
            // the text, so the blank lines that separate blocks survive.
            while (range.length > 0 && isLineBreak(str.at(range.location))) {
                ++range.location;
                --range.length;
            }
            while (range.length > 0 && isLineBreak(str.at(range.end() - 1)))
                --range.length;
            replacements.append({range, token});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }
}

void Markdown_Native::codeBlockReturn()
{
    if (codeBlocksEscaped.isEmpty())
        return;
    // Every code token begins with this marker, so a piece holding it may contain an older code
    // token.
    const QSet<QString> restored = restoreNewestFirst(str, codeTokens_, codeBlocksEscaped,
                                                      QStringLiteral("%SavedCodeBlock"));
    // Placed tokens are dropped from the store, so a later call handles only tokens that did not
    // reach the text this time.
    for (const QString &token : restored)
        codeBlocksEscaped.remove(token);
}

void Markdown_Native::escapeCharacters()
{
    // One scan gives what the seventeen literal replace-alls give in table order:
    // backslash pairs are taken left to right first, and no token holds a backslash.
    if (!str.contains(u'\\'))
        return;
    QString out;
    out.reserve(str.size() + str.size() / 8);
    const qsizetype n = str.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = str.at(i);
        // A backslash in the last position, or before a character that has no row, is copied as it
        // is.
        if (c == u'\\' && i + 1 < n) {
            const char16_t next = str.at(i + 1).unicode();
            const EscapeRow *row = nullptr;
            // A linear search over the seventeen rows. Example: the text `\\*` turns its first
            // pair into the backslash token and then copies the star plainly, so that star is not
            // escaped.
            for (const EscapeRow &r : escapeRows) {
                if (r.character == next) {
                    row = &r;
                    break;
                }
            }
            if (row) {
                out += QStringView(row->token);
                ++i;
                continue;
            }
        }
        out += c;
    }
    str = out;
}

void Markdown_Native::unescapeCharacters()
{
    // Quick exit: without "<%%" no escape token can be present.
    if (!str.contains(QLatin1String("<%%")))
        return;
    for (const EscapeRow &row : escapeRows) {
        str = Regex::replaceLiteral(str, QString::fromUtf16(row.token),
                                    QString::fromUtf16(row.restored));
    }
}

// ---- line breaks, e-mail, paragraphs ----------------------------------------------------------

void Markdown_Native::nl2br()
{
    // Covers two spaces, a tab and a space, or a tab before a line feed. The tab forms arise
    // because `normalise` turned four spaces into a tab.
    const QString lineBreak = QStringLiteral(" <br") + HTML_close + QLatin1Char('\n');
    str = Regex::replaceLiteral(str, QStringLiteral("  \n"), lineBreak);
    str = Regex::replaceLiteral(str, QStringLiteral("\t \n"), lineBreak);
    str = Regex::replaceLiteral(str, QStringLiteral("\t\n"), lineBreak);
}

QString Markdown_Native::obfuscateEmail(const QString &text) const
{
    QString out;
    out.reserve(text.size() * 6);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is combined into one code point and encoded as one entity. A lone
        // surrogate is copied as it stands, since it has no code point to encode.
        char32_t code = text.at(i).unicode();
        qsizetype units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        // One draw per character. From 1 to 44 gives a hex entity; from 45 to 90 gives a decimal
        // one. Above 90 the character is copied unless it must be encoded, and then it takes the
        // decimal form.
        const int r = random_();
        // These would end the attribute or start markup if left as they stand.
        const bool mustEncode = code == u'@' || code == u'"' || code == u'\'' || code == u'<' ||
                                code == u'>' || code == u'&';
        const bool loneSurrogate = units == 1 && QChar::isSurrogate(code);
        // A colon is always copied unencoded, so the "mailto:" scheme keeps its colon as written.
        if (code != u':' && !loneSurrogate && (mustEncode || r <= 90)) {
            if (r <= 44) {
                // Example: "@" with a draw of 10 gives "&#x40;"; with 60 it gives "&#64;". A tab
                // with a draw of 10 gives "&#x09;" after padding. "a" with a draw of 95 stays "a".
                QString hex = QString::number(uint(code), 16);
                if (hex.size() < 2)
                    hex.prepend(u'0');
                out += QLatin1String("&#x") + hex + QLatin1Char(';');
            } else {
                out += QLatin1String("&#") + QString::number(uint(code)) + QLatin1Char(';');
            }
        } else {
            out += QStringView(text).mid(i, units);
        }
        i += units - 1;
    }
    return out;
}

void Markdown_Native::encodeEmailAddress()
{
    // The address may not reach across another "<" or ">": a tag earlier on the
    // line is not swallowed into the link.
    const QList<RegexMatch> matches = matchesForPattern(QStringLiteral(
        "<([^<>\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]*?)@([^<>\\n\\r\\x{0B}\\x{0C}"
        "\\x{85}\\x{2028}\\x{2029}]*?)\\.([^<>\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]*?)>"));
    if (matches.isEmpty())
        return;
    QList<RangeReplacement> replacements;
    for (const RegexMatch &m : matches) {
        const QString matched = m.captured(0);
        // The angle brackets are dropped. The link text and the href, which gets "mailto:" in
        // front, are encoded separately with fresh draws, so the two are usually spelled
        // differently.
        const QString address = matched.mid(1, matched.size() - 2);
        const QString linkText = obfuscateEmail(address);
        const QString target = obfuscateEmail(QStringLiteral("mailto:") + address);
        replacements.append({m.range(0), QStringLiteral("<a href=\"") + target +
                                              QStringLiteral("\">") + linkText +
                                              QStringLiteral("</a>")});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

QString Markdown_Native::addPBlocks(const QString &text) const
{
    // The markers: "p>", "blockquote>", "pre>", "<hr" + HTML_close, "<h1" to "<h6",
    // "ul>", "ol>", "li>", "table>", "tr>", "td>", "th>", each anywhere in the line.
    // They are looked for at the line's "<" and ">" only.
    static const char16_t *const closingEnds[] = {u"p>",  u"blockquote>", u"pre>", u"ul>",
                                                  u"ol>", u"li>",         u"table>", u"tr>",
                                                  u"td>", u"th>"};
    const QString rule = QStringLiteral("<hr") + HTML_close;
    const auto holdsMarker = [&](QStringView line) {
        // For each ">", tests whether the text up to it ends with one of the closing ends. This
        // catches opening and closing tags alike: both "<ul>" and "</ul>" end in "ul>".
        for (qsizetype i = line.indexOf(u'>'); i >= 0; i = line.indexOf(u'>', i + 1)) {
            const QStringView upTo = line.left(i + 1);
            for (const char16_t *ending : closingEnds) {
                if (upTo.endsWith(QStringView(ending)))
                    return true;
            }
        }
        // A "<" counts if it is followed by "h" and a digit from 1 to 6, or if the text from it
        // starts with the rule tag.
        for (qsizetype i = line.indexOf(u'<'); i >= 0; i = line.indexOf(u'<', i + 1)) {
            if (i + 2 < line.size() && line.at(i + 1) == u'h' && line.at(i + 2) >= u'1' &&
                line.at(i + 2) <= u'6')
                return true;
            if (line.mid(i).startsWith(rule))
                return true;
        }
        return false;
    };
    // Lines that start with a digit, a heading "#", a list marker, ">" or a tab are treated as
    // block lines and never wrapped.
    const auto isLead = [](QChar c) {
        return c.category() == QChar::Number_DecimalDigit || c == u'#' || c == u'*' ||
               c == u'+' || c == u'-' || c == u'>' || c == u'\t';
    };

    const QString trimmed = trimWhite(text);
    // A single line is returned trimmed, and wrapped in a paragraph only when it holds no block
    // marker.
    if (!trimmed.contains(u'\n')) {
        if (holdsMarker(trimmed))
            return trimmed;
        return QStringLiteral("<p>") + trimmed + QStringLiteral("</p>");
    }

    // Written line by line into the result; closing a paragraph appends to the line
    // written last, which is the end of the result at that moment.
    QString result;
    result.reserve(trimmed.size() + trimmed.size() / 4);
    bool inParagraph = false;
    bool inRegion = false;
    bool inListItem = false;
    const QStringView all(trimmed);
    qsizetype start = 0;
    for (bool first = true;; first = false) {
        const qsizetype end = trimmed.indexOf(u'\n', start);
        const QStringView line = all.mid(start, (end < 0 ? trimmed.size() : end) - start);
        // Lines with neither "<" nor ">" skip the tag searches below, since none of them could
        // match.
        const bool mayHoldTag = line.contains(u'<') || line.contains(u'>');
        // If a line holds both "</li>" and "<li>", the closing tag wins and the line leaves the
        // item state off.
        if (mayHoldTag && line.contains(u"</li>"))
            inListItem = false;
        else if (mayHoldTag && line.contains(u"<li>"))
            inListItem = true;

        // A line is a block line if it starts with a lead character, lies inside a code or quote
        // region or a list item, or holds a block marker. Block lines are copied without paragraph
        // tags, and they do not close an open paragraph.
        const bool block = (!line.isEmpty() && isLead(line.at(0))) || inRegion ||
                           (mayHoldTag && holdsMarker(line)) || inListItem;
        QLatin1String prefix("");
        if (block) {
            if (mayHoldTag) {
                const bool opens = line.contains(u"<pre><code>") || line.contains(u"<blockquote>");
                const bool closes =
                    line.contains(u"</code></pre>") || line.contains(u"</blockquote>");
                // A line with both (a one-line code block) leaves the region as it was.
                if (opens && !closes)
                    inRegion = true;
                else if (closes && !opens)
                    inRegion = false;
            }
        } else if (isAllBlank(line)) {
            // Only a blank line or the end of the text closes a paragraph. Example: "a\nb\n\nc"
            // becomes "<p>a\nb</p>\n\n<p>c</p>".
            if (inParagraph) {
                result += QLatin1String("</p>");
                inParagraph = false;
            }
        } else if (!inParagraph) {
            prefix = QLatin1String("<p>");
            inParagraph = true;
        }
        if (!first)
            result += u'\n';
        result += prefix;
        result += line;
        if (end < 0)
            break;
        start = end + 1;
    }
    if (inParagraph)
        result += QLatin1String("</p>");
    return result;
}

void Markdown_Native::performPBlocking()
{
    // Whitespace-only text is left as it is, not turned into "<p></p>".
    if (trimWhite(str).isEmpty())
        return;
    str = addPBlocks(str);
}

// ---- block quotes ------------------------------------------------------------------------------

void Markdown_Native::quoteBlockFormatting()
{
    // A quote is a run of lines starting with ">" together with the lines that follow them. The
    // `marks` pattern strips one ">" and one optional space from each line start, and empties
    // lines made only of spaces. Each round strips one level, so "> > x" becomes a blockquote
    // holding "> x", which a later round nests.
    const QString pattern = QStringLiteral("(?m)((?>^[ ]*>[ ]?.+\n(.+\n)*\n*)+)");
    const Regex marks(QStringLiteral("(?m)^[ ]*>[ ]?|^[ ]+$"));
    // Every round takes one ">" off at least one line, so the rounds are bounded by
    // the number of ">" in the text; the bound only guards against the unforeseen.
    qsizetype rounds = str.count(u'>') + 1;
    while (rounds-- > 0) {
        const QList<RegexMatch> matches = matchesForPattern(pattern);
        if (matches.isEmpty())
            return;
        QList<RangeReplacement> replacements;
        for (const RegexMatch &m : matches) {
            QString inner = m.captured(0);
            // With an invalid `marks` pattern, the quote keeps its ">" markers, and the error is
            // logged once for each match.
            if (!marks.isValid()) {
                Log::message(QStringLiteral("Error2 Markdown/quoteBlockFormatting %1")
                                 .arg(marks.errorString()));
            } else {
                inner = marks.replaceAll(inner, QString());
            }
            // The inner lines start with ">" only at deeper levels; `addPBlocks` treats those as
            // block lines, so they reach the next round unwrapped. The two trailing line feeds
            // keep a blank line after the quote.
            replacements.append({m.range(0), QStringLiteral("<blockquote>\n") + addPBlocks(inner) +
                                                  QStringLiteral("\n</blockquote>\n\n")});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }
}

// ---- lists ---------------------------------------------------------------------------------------

void Markdown_Native::performList()
{
    // Unordered lists are built before ordered ones. Both patterns need two or more line feeds
    // before the marker, so a list must follow a blank line; the pair that `normalise` puts at the
    // start lets a list open the text.
    listPassWithPattern(QStringLiteral("(?m)\\n{2,}[ ]{0,3}[*+-][ \\t]{1,1}(.*?)$"), true);
    listPassWithPattern(QStringLiteral("(?m)\\n{2,}([0-9]{1,}\\.)[ \\t]{1,1}(.*?)$"), true);
}

void Markdown_Native::listPassWithPattern(const QString &pattern, bool)
{
    const Regex start(pattern, RegexOption::CaseInsensitive | RegexOption::DotMatchesLineSeparators);
    if (!start.isValid()) {
        Log::message(QStringLiteral("Error Markdown/performLists %1").arg(start.errorString()));
        return;
    }
    // One search serves all the lists: a list's HTML holds no list start, and the
    // text outside the lists is not changed, so searching again after each list
    // would only find the later starts of this search. Each list is written over its
    // own stretch of text, which also ends lists whose lines are separated by other
    // line breaks than line feeds.
    const QList<RegexMatch> matches = start.matches(str);
    if (matches.isEmpty())
        return;
    QList<RangeReplacement> replacements;
    qsizetype consumedUpTo = 0;
    const QStringView view(str);
    for (const RegexMatch &m : matches) {
        if (m.range(0).location < consumedUpTo)
            continue;
        // Skips two line feeds. Any further line feeds make empty leading lines, which are trimmed
        // off the range below.
        const qsizetype blockStart = m.range(0).location + 2;
        QString block;
        qsizetype blockEnd = blockStart; // end of the last line taken
        bool afterEmpty = false;
        qsizetype lineStart = blockStart;
        while (true) {
            qsizetype lineEnd = lineStart;
            // A line ends at any line-break character, not only at a line feed.
            while (lineEnd < view.size() && !isLineBreak(view.at(lineEnd)))
                ++lineEnd;
            const QStringView line = view.mid(lineStart, lineEnd - lineStart);
            bool take = true;
            // A first empty line is taken; a second one in a row ends the list.
            if (line.isEmpty()) {
                if (afterEmpty)
                    take = false;
                else
                    afterEmpty = true;
            } else if (isBlank(line.at(0)) || line.at(0) == u'+' || line.at(0) == u'-' ||
                       line.at(0) == u'*') {
                afterEmpty = false;
            } else {
                const qsizetype dotSpace = line.indexOf(u". ");
                const qsizetype dotTab = line.indexOf(u".\t");
                qsizetype firstPair = -1;
                if (dotSpace >= 0 && (dotTab < 0 || dotSpace < dotTab))
                    firstPair = dotSpace;
                else if (dotTab >= 0)
                    firstPair = dotTab;
                if (firstPair >= 0) {
                    // A line whose text before its first ". " or ".\t" is all digits is an ordered
                    // item and is always taken. Any other line is dropped right after an empty
                    // line. A line that is taken with a non-numbered ". " sets the empty-line
                    // state, so the plain line after it ends the list.
                    if (isAllDigits(line.left(firstPair))) {
                        afterEmpty = false;
                    } else if (afterEmpty) {
                        take = false;
                    } else {
                        afterEmpty = true;
                    }
                } else if (afterEmpty) {
                    take = false;
                } else {
                    afterEmpty = false;
                }
            }
            if (!take)
                break;
            block += line;
            block += u'\n';
            blockEnd = lineEnd;
            if (lineEnd >= view.size())
                break;
            lineStart = lineEnd + 1;
        }

        // Covers the taken lines without their final break, and is then trimmed of white at both
        // ends before being replaced.
        TextRange range{blockStart, blockEnd - blockStart};
        while (range.length > 0 && isWhite(view.at(range.location))) {
            ++range.location;
            --range.length;
        }
        while (range.length > 0 && isWhite(view.at(range.end() - 1)))
            --range.length;
        replacements.append({range, makeHTMLList(block)});
        // Later matches that start inside a list already built are skipped, because their start
        // lines are now part of that list's HTML.
        consumedUpTo = std::max(range.end(), m.range(0).end());
    }
    replaceRangesInWorkingText(std::move(replacements));
}

QString Markdown_Native::resolveOrderedLists(const QString &list)
{
    // Lines holding ". " more than once ("1. Buy milk. Then eggs.") are copied as
    // they stand, like every other line: item recognition takes the first ". ".
    QString out;
    out.reserve(list.size() + 1);
    // Re-split at every line-break character and rejoined with LF, so the split at LF in
    // `makeHTMLList` also separates lines that ended in CR. Example: "1. a\r2. b" becomes "1.
    // a\n2. b\n".
    for (const QString &line : splitLinesAtBreaks(list)) {
        out += line;
        out += u'\n';
    }
    return out;
}

QString Markdown_Native::makeHTMLList(const QString &list)
{
    QString block = list;
    // A tab after a number's dot is made a blank, so "1.\tx" is read as an ordered item.
    block.replace(QStringLiteral(".\t"), QStringLiteral(". "));
    block = resolveOrderedLists(block);

    QString output;
    qsizetype currentDepth = 0;
    bool started = false;
    QString outerClosingTag;
    QStringList closingStack;

    for (const QString &line : block.split(u'\n')) {
        const qsizetype depth = countAtStartOfString(QStringLiteral("\t"), line);
        const QString content = ltrim_Qndr(line);
        if (content.isEmpty()) {
            output += u'\n';
            continue;
        }
        bool ordered = false;
        bool unordered = false;
        QString itemText;
        const qsizetype dotSpace = content.indexOf(QLatin1String(". "));
        // Example: "12. milk" is an ordered item with the text "milk". Because the empty prefix
        // counts as digits, ". x" is one too, with the text "x".
        if (dotSpace >= 0 && isAllDigits(QStringView(content).left(dotSpace))) {
            ordered = true;
            itemText = content.mid(dotSpace + 2);
        } else if (content.size() >= 2 &&
                   (content.at(0) == u'+' || content.at(0) == u'*' || content.at(0) == u'-') &&
                   isBlank(content.at(1))) {
            unordered = true;
            itemText = content.mid(2);
        }
        // A line that is not an item is continuation text: it goes on a new line with one leading
        // tab removed.
        if (!ordered && !unordered) {
            output += u'\n';
            output += line.startsWith(u'\t') ? line.mid(1) : line;
            continue;
        }

        // The first item decides the outer list's tag; later items at the top depth keep it,
        // whatever their own marker.
        if (!started) {
            output += ordered ? QLatin1String("<ol>") : QLatin1String("<ul>");
            output += QLatin1String("\n<li>") + itemText;
            outerClosingTag = ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
            started = true;
        } else if (depth == currentDepth) {
            output += QLatin1String("\n</li>\n<li>") + itemText;
        } else if (depth > currentDepth) {
            // Depth rises by one per item, however far the tabs jump. An item at depth 2 after one
            // at depth 0 opens a single nested list, and the next item at depth 2 opens another.
            ++currentDepth;
            output += ordered ? QLatin1String("\n<ol>\n") : QLatin1String("\n<ul>\n");
            closingStack.append(ordered ? QStringLiteral("</ol></li>")
                                        : QStringLiteral("</ul>\n</li>"));
            output += QLatin1String("<li>") + itemText;
        } else {
            // Closes up to as many nested lists as the depth fell, or as many as are open if
            // fewer.
            qsizetype levels = currentDepth - depth;
            bool popped = false;
            while (levels-- > 0 && !closingStack.isEmpty()) {
                output += QLatin1String("</li>\n") + closingStack.takeLast();
                popped = true;
            }
            if (popped)
                output += u'\n';
            output += QLatin1String("<li>") + itemText;
            currentDepth = depth;
        }
    }
    // Closes the last item, then every nested list still open, innermost first, then the outer
    // list.
    output += QLatin1String("</li>\n");
    while (!closingStack.isEmpty())
        output += closingStack.takeLast() + QLatin1Char('\n');
    output += outerClosingTag;

    // Tidy: no empty items, no line ends just inside the item tags.
    QStringList pieces;
    // Splits at "</li>", drops empty pieces, trims line breaks off each piece and rejoins them.
    // Example: "<li>a\n</li>" becomes "<li>a</li>".
    for (const QString &piece : output.split(QStringLiteral("</li>"))) {
        if (piece.isEmpty())
            continue;
        pieces.append(trimLineBreaks(piece));
    }
    QString result = pieces.join(QStringLiteral("</li>\n"));
    result.replace(QStringLiteral("<li>\n"), QStringLiteral("<li>"), Qt::CaseInsensitive);
    return result;
}

// ---- links ------------------------------------------------------------------------------------------

void Markdown_Native::linkSave()
{
    // Each row runs on the text as the earlier rows left it. Once "![a](b)" is held as a token,
    // the hyperlink rows cannot take the "[a](b)" inside it.
    for (const RegexRule &row : regexMarkdownLinks()) {
        const Regex regex(row.pattern);
        if (!regex.isValid()) {
            Log::message(QStringLiteral("Error Markdown/linkSave %1").arg(regex.errorString()));
            continue;
        }
        QList<RangeReplacement> replacements;
        for (const FoundMatch &found : findMatches(str, regex, isTitledRow(row))) {
            // Numbered by the count of links saved so far, so each token is distinct;
            // `linkTokens_` keeps their creation order.
            const QString token =
                QStringLiteral("%SavedLink") + QString::number(linkTokens_.size()) + u'%';
            linkTokens_.append(token);
            // The raw Markdown is kept. Until `linkReturn`, the emphasis and escape passes see
            // only the token, so an address holding "_" or "*" is not altered.
            linksEscaped.insert(token, str.mid(found.range.location, found.range.length));
            replacements.append({found.range, token});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }
}

void Markdown_Native::applyLinkRow(const RegexRule &row)
{
    const Regex regex(row.pattern);
    if (!regex.isValid()) {
        Log::message(QStringLiteral("Error Markdown/linkReturn %1").arg(regex.errorString()));
        return;
    }
    // Untitled rows are applied across the whole text; titled rows go line by line, with each
    // match's template expanded from its line-relative match.
    if (!isTitledRow(row)) {
        str = regex.replaceAll(str, row.templateText);
        return;
    }
    QList<RangeReplacement> replacements;
    for (const FoundMatch &found : findMatches(str, regex, true))
        replacements.append({found.range, Regex::expandTemplate(row.templateText, found.match)});
    replaceRangesInWorkingText(std::move(replacements));
}

void Markdown_Native::linkReturn()
{
    if (!linksEscaped.isEmpty()) {
        const QString marker = QStringLiteral("%SavedLink");
        // The store is not emptied, so every further call places the next copy of a token. A token
        // that stands three times needs this call and two more rounds; the loop ends early when a
        // round places nothing.
        restoreNewestFirst(str, linkTokens_, linksEscaped, marker);
        // A token can stand more than once (an address hidden inside a reference
        // definition that several references use): every copy gets its piece.
        for (int round = 0; round < 64 && str.contains(marker); ++round) {
            if (restoreNewestFirst(str, linkTokens_, linksEscaped, marker).isEmpty())
                break;
        }
    }
    // With the raw link text back in place, the rows turn it into HTML in the same order in which
    // it was saved.
    for (const RegexRule &row : regexMarkdownLinks())
        applyLinkRow(row);
}

void Markdown_Native::referenceStyleFormatting()
{
    struct Definition
    {
        QString url;
        QString title;
    };
    QHash<QString, Definition> definitions;
    QList<RangeReplacement> removals;

    // Matches "[id]:" and the rest of the line, optionally followed by a title line in quotes or
    // parentheses.
    const QList<RegexMatch> definitionMatches = matchesForPattern(
        QStringLiteral("\\[(.*)\\]\\:(.*?)\\n([ \\t]{0,}[\"(]{1,1}(.*)[\")]{1,1}\\n)?"));
    for (const RegexMatch &m : definitionMatches) {
        const QString matched = m.captured(0);
        const QStringList parts = matched.split(QStringLiteral("]:"));
        const QString idPart = parts.value(0);
        const QString rest = parts.value(1);
        // An id part holding "][" is a reference use, not a definition, and stays in the text.
        if (idPart.contains(QLatin1String("][")))
            continue;
        QString id = trimWhite(idPart);
        id.remove(u'[');

        QString open;
        QString close;
        if (rest.contains(u'"')) {
            open = close = QStringLiteral("\"");
        } else if (rest.contains(u'\'')) {
            open = close = QStringLiteral("'");
        } else if (rest.contains(u'(')) {
            open = QStringLiteral("(");
            close = QStringLiteral(")");
        }
        Definition definition;
        if (!open.isEmpty()) {
            const QStringList pieces = trimWhite(rest).split(open);
            definition.url = trimBlanks(pieces.value(0));
            definition.title = pieces.value(1);
            definition.title.remove(close);
        } else {
            const QStringList pieces = rest.split(u' ');
            // Neither a delimiter nor a space: the address cannot be told from the
            // title, and the whole pass leaves the text as it is.
            if (pieces.size() < 2)
                return;
            definition.url = trimWhite(pieces.at(1));
            QString title = pieces.at(0);
            title.remove(u' ');
            definition.title = trimWhite(title);
        }
        if (id.isEmpty())
            continue;
        // Ids are lowercased, so lookups ignore case; a later definition with the same id replaces
        // the earlier one.
        definitions.insert(id.toLower(), definition);
        removals.append({m.range(0), QString()});
    }
    replaceRangesInWorkingText(std::move(removals));

    const auto splitReference = [](QString text) {
        QStringList pieces = text.split(QStringLiteral("] ["));
        if (pieces.size() == 1)
            pieces = text.split(QStringLiteral("]["));
        return pieces;
    };

    QList<RangeReplacement> images;
    // A line feed between the two bracket pairs is allowed and is removed before splitting.
    for (const RegexMatch &m : matchesForPattern(QStringLiteral("!\\[(.*?)\\][ \\n]{0,1}\\[(.*?)\\]"))) {
        QString matched = m.captured(0);
        matched.remove(u'\n');
        const QStringList pieces = splitReference(matched);
        QString alt = pieces.value(0);
        alt.remove(QStringLiteral("!["));
        QString id = pieces.value(1);
        id.remove(u']');
        QString html;
        const auto byId = definitions.constFind(id.toLower());
        if (byId != definitions.cend()) {
            html = byId->title.isEmpty()
                       ? QStringLiteral("<img src=\"") + byId->url + QStringLiteral("\" alt=\"") +
                             alt + u'"' + HTML_close
                       : QStringLiteral("<img src=\"") + byId->url + QStringLiteral("\" alt=\"") +
                             alt + QStringLiteral("\" title=\"") + byId->title + u'"' + HTML_close;
        } else {
            // When no definition has the id, the alt text is tried as an id. Example: "![logo][]"
            // looks up "logo". If neither is found, the image syntax stays as written.
            const auto byAlt = definitions.constFind(alt.toLower());
            if (byAlt == definitions.cend())
                continue;
            html = byAlt->title.isEmpty()
                       ? QStringLiteral("<img src=\"") + byAlt->url + QStringLiteral("\" alt=\"") +
                             alt + u'"' + HTML_close
                       : QStringLiteral("<img src=\"") + byAlt->url + QStringLiteral("\" title=\"") +
                             byAlt->title + QStringLiteral("\" alt=\"") + alt + u'"' + HTML_close;
        }
        images.append({m.range(0), html});
    }
    replaceRangesInWorkingText(std::move(images));

    QList<RangeReplacement> links;
    // An empty id falls back to the link text. Example: "[Home][]" looks up "home". Unknown ids
    // leave the reference as written.
    for (const RegexMatch &m : matchesForPattern(QStringLiteral("\\[(.*?)\\][ ]{0,1}\\[(.*?)\\]"))) {
        const QStringList pieces = splitReference(m.captured(0));
        QString text = pieces.value(0);
        if (text.startsWith(u'['))
            text.remove(0, 1);
        QString id = pieces.value(1);
        id.remove(u']');
        if (id.isEmpty())
            id = text;
        const auto found = definitions.constFind(id.toLower());
        if (found == definitions.cend())
            continue;
        const QString html = found->title.isEmpty()
                                 ? QStringLiteral("<a href=\"") + found->url + QStringLiteral("\">") +
                                       text + QStringLiteral("</a>")
                                 : QStringLiteral("<a href=\"") + found->url +
                                       QStringLiteral("\" title=\"") + found->title +
                                       QStringLiteral("\">") + text + QStringLiteral("</a>");
        links.append({m.range(0), html});
    }
    replaceRangesInWorkingText(std::move(links));
}

// ---- extensions -----------------------------------------------------------------------------------

void Markdown_Native::performTables() {}
void Markdown_Native::toc_create() {}
void Markdown_Native::strikethrough() {}
void Markdown_Native::performAbbreviations() {}
void Markdown_Native::performBibliography() {}
void Markdown_Native::performFootNotes() {}
void Markdown_Native::performDefinitionBlock() {}
void Markdown_Native::returDefinitionBlocks() {}
