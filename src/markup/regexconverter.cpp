/*
 * Base machinery of the built-in converters: a working text, a rule table run over it row by row,
 * and a store of placeholder tokens that hide protected HTML blocks until they are put back. Each
 * rule row goes through applyRule, which does a literal replace or a regex replace-all. When the
 * template's address attributes take captured groups, a match whose address would run a script is
 * kept as written. Saved blocks are cut out by range with replaceRanges, which writes all
 * replacements in one pass, and putBackFirstOccurrences restores them in one scan of the text.
 */
#include "markup/regexconverter.h"

#include "markup/attributetext.h"
#include "markup/conversionbudget.h"
#include "markup/conversionprofile.h"
#include "markup/linearregex.h"

#include "platform/log.h"
#include "platform/userdefaults.h"
#include "shared/htmlescape.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// ICU's "\s": the White_Space property (no supplementary code point has it, so a
// test per code unit is exact).
bool isRegexSpace(QChar c)
{
    return u_isUWhiteSpace(c.unicode());
}

void logPatternError(const QString &pattern, const QString &error)
{
    Log::message(QStringLiteral("Error for Pattern %1 - %2").arg(pattern, error));
}

} // namespace

QString PlaceholderToken::savedHTMLBlock(qsizetype number)
{
    // For number 3 the token is "%%SavedHTMLBlock(3)%%".
    return QStringLiteral("%%SavedHTMLBlock(") + QString::number(number) + QStringLiteral(")%%");
}

RegexConverter::RegexConverter(const QString &text, const RegexRules &regexArray)
{
    // Sets HTML_close before the text and table are taken, in the same order the subclasses
    // follow.
    setHTML5orXHTML();
    initWithString(text, regexArray);
}

void RegexConverter::setHTML5orXHTML()
{
    const bool html5 = UserDefaults::standard().boolForKey(QLatin1String(useHTML5Key));
    HTML_close = html5 ? QStringLiteral(">") : QStringLiteral(" />");
}

void RegexConverter::initWithString(const QString &text, const RegexRules &regexArray)
{
    regexes = regexArray;
    str = text;
    // A new text starts with an empty store, so tokens of an earlier text cannot be put back into
    // this one.
    htmlBlocksEscaped.clear();
}

// ---- rule engine ------------------------------------------------------------------

void RegexConverter::applyRule(QString &text, const RegexRule &rule)
{
    const ConversionProfile::Step step(rule.name);
    if (rule.isLiteral()) {
        // An empty search text would match between every two characters.
        if (!rule.pattern.isEmpty())
            text = Regex::replaceLiteral(text, rule.pattern, rule.templateText);
        return;
    }
    // regexReplace wins over regexMultiLineReplace: a row with both set still runs without
    // dot-all.
    const RegexOptions options = rule.regexReplace
                                     ? RegexOptions(RegexOption::None)
                                     : RegexOptions(RegexOption::DotMatchesLineSeparators);
    QString error;
    // Only address templates that refer to groups with '$' depend on the match; the others are
    // dropped from the check.
    QStringList addresses = AttributeText::addressTemplates(rule.templateText);
    addresses.removeIf([](const QString &address) { return !address.contains(u'$'); });
    // With no such address, the plain replace-all runs with no per-match test.
    if (addresses.isEmpty()) {
        text = MarkupRegex::replaceAll(text, rule.pattern, options, rule.templateText, &error);
    } else {
        // An address from the note that would run a script gives no link or picture:
        // the match stays as it was written. The addresses are read over each match
        // without being written out: a note dense in links pays a few characters per
        // match, not a string per address.
        QList<QList<Regex::TemplatePiece>> addressPieces;
        // -1 matches no group count, so the first match always builds the pieces.
        qsizetype piecesGroupCount = -1;
        const auto holdsScriptAddress = [&](const RegexMatch &match) {
            // Pieces depend on the group count, so they are rebuilt only when a match reports a
            // count different from the previous one.
            if (piecesGroupCount != match.groupCount()) {
                piecesGroupCount = match.groupCount();
                addressPieces.clear();
                for (const QString &address : std::as_const(addresses))
                    addressPieces.append(Regex::templatePieces(address, piecesGroupCount));
            }
            const QStringView subject(match.subject());
            for (const QList<Regex::TemplatePiece> &pieces : std::as_const(addressPieces)) {
                AttributeText::ScriptAddressReader reader;
                for (const Regex::TemplatePiece &piece : pieces) {
                    // A literal piece is read as written; a group piece reads the matched text, or
                    // an empty view when that group took no part in the match.
                    QStringView read(piece.literal);
                    if (piece.group >= 0) {
                        const TextRange range = match.range(piece.group);
                        read = range.isFound() ? subject.mid(range.location, range.length)
                                               : QStringView();
                    }
                    // A false result ends the reading of this address; its verdict is then taken
                    // from isScriptAddress.
                    if (!reader.read(read))
                        break;
                }
                // One script address among the templates is enough to keep the whole match as
                // written.
                if (reader.isScriptAddress())
                    return true;
            }
            return false;
        };
        text = MarkupRegex::replaceAll(text, rule.pattern, options, rule.templateText,
                                       holdsScriptAddress, &error);
    }
    // Errors are logged, not raised; simpleTransform goes on with the next row.
    if (!error.isEmpty())
        Log::message(QStringLiteral("Error Markup/simpleTransform/performRegex : %1").arg(error));
}

void RegexConverter::simpleTransform()
{
    // Rows run in table order, each over the text the previous one left.
    for (const RegexRule &rule : std::as_const(regexes))
        applyRule(str, rule);
}

// ---- placeholder store ----------------------------------------------------------------

void RegexConverter::saveHTMLBlocksWithStart(const QString &startPattern, const QString &endSymbol,
                                             const QString &replaceStart, const QString &replaceEnd)
{
    QString error;
    // The middle group is lazy, so each start mark pairs with the nearest end mark after it, and
    // dot-all lets a block span lines. Example: start "<pre>" and end "</pre>" over
    // "<pre>a</pre><pre>b</pre>" give two matches, not one.
    const QList<RegexMatch> matches =
        MarkupRegex::matches(str, QStringLiteral("(%1)(.*?)(%2)").arg(startPattern, endSymbol),
                             RegexOption::DotMatchesLineSeparators, &error);
    // A pattern that does not compile leaves both the text and the store untouched.
    if (!error.isEmpty()) {
        Log::message(QStringLiteral("Error Markuo/SaveHTMLBlocks: %1").arg(error));
        return;
    }
    if (matches.isEmpty())
        return;

    // Numbers go on after those of an earlier call, so that a second call cannot
    // overwrite the pieces of the first.
    qsizetype number = 1;
    // Starting at 1 and skipping numbers already in the store: with tokens 1 and 2 held, this call
    // hands out 3, then 4.
    QList<RangeReplacement> replacements;
    replacements.reserve(matches.size());
    for (const RegexMatch &match : matches) {
        QString token = PlaceholderToken::savedHTMLBlock(number);
        while (htmlBlocksEscaped.contains(token))
            token = PlaceholderToken::savedHTMLBlock(++number);
        // Moves past the number just used, so the next match starts its search above it.
        ++number;

        QString piece = match.captured(0);
        // Only the first occurrence of replaceStart and the last occurrence of replaceEnd are
        // removed. An empty mark removes nothing, even though indexOf finds it at 0.
        const qsizetype startAt = piece.indexOf(replaceStart);
        if (startAt >= 0 && !replaceStart.isEmpty())
            piece.remove(startAt, replaceStart.size());
        const qsizetype endAt = piece.lastIndexOf(replaceEnd);
        if (endAt >= 0 && !replaceEnd.isEmpty())
            piece.remove(endAt, replaceEnd.size());
        htmlBlocksEscaped.insert(token, piece);
        // The token goes where the block was found: two identical blocks each keep
        // their own place.
        replacements.append({match.range(0), token});
    }
    // All tokens go in by range in one pass after the loop, so every match range still refers to
    // the unchanged text.
    replaceRangesInWorkingText(std::move(replacements));
}

void RegexConverter::returnSavedHTMLBlocks()
{
    putBackFirstOccurrences(str, htmlBlocksEscaped);
}

// ---- regex operations -----------------------------------------------------------------

QList<RegexMatch> RegexConverter::matchesInText(const QString &text, const QString &pattern,
                                                bool dotMatch)
{
    QString error;
    QList<RegexMatch> found = MarkupRegex::matches(
        text, pattern,
        dotMatch ? RegexOptions(RegexOption::DotMatchesLineSeparators) : RegexOption::None, &error);
    if (!error.isEmpty())
        logPatternError(pattern, error);
    return found;
}

QList<RegexMatch> RegexConverter::matchesForPattern(const QString &pattern) const
{
    return matchesInText(str, pattern, false);
}

QList<RegexMatch> RegexConverter::matchesForDotMatchedPattern(const QString &pattern) const
{
    return matchesInText(str, pattern, true);
}

void RegexConverter::replaceAllInText(QString &text, const QString &pattern,
                                      const QString &templateText, bool dotMatch)
{
    QString error;
    text = MarkupRegex::replaceAll(text, pattern,
                                   dotMatch ? RegexOptions(RegexOption::DotMatchesLineSeparators)
                                            : RegexOption::None,
                                   templateText, &error);
    if (!error.isEmpty())
        logPatternError(pattern, error);
}

void RegexConverter::replaceMatchesWithPattern(const QString &pattern, const QString &andTemplate,
                                               bool dotMatch)
{
    replaceAllInText(str, pattern, andTemplate, dotMatch);
}

// ---- escaping -------------------------------------------------------------------------

QString RegexConverter::htmlentities(const QString &text)
{
    // The escapes of text and double-quoted values, and the German letters by name.
    static constexpr struct
    {
        char16_t letter;
        const char *name;
    } named[] = {{u'\u00E4', "&auml;"}, {u'\u00F6', "&ouml;"}, {u'\u00FC', "&uuml;"},
                 {u'\u00C4', "&Auml;"}, {u'\u00D6', "&Ouml;"}, {u'\u00DC', "&Uuml;"},
                 {u'\u00DF', "&szlig;"}};
    QString out;
    // Reserves the text's size plus an eighth, room for some escapes before the string must grow.
    out.reserve(text.size() + text.size() / 8);
    // A long stretch is escaped a piece at a time: a line of megabytes of "<" grows
    // fourfold.
    const auto escape = [&out](QStringView stretch) {
        // Chunks of 65536 UTF-16 units; after each one, ConversionBudget::progress is told the
        // chunk size.
        constexpr qsizetype piece = 0x10000;
        for (qsizetype at = 0; at < stretch.size(); at += piece) {
            HtmlEscape::append(out, stretch.sliced(at, std::min(piece, stretch.size() - at)),
                               HtmlEscape::Quotes::Double);
            ConversionBudget::progress(piece);
        }
    };
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Every named letter lies between U+00C4 and U+00FC, so any other unit is skipped with one
        // comparison and escaped later as part of a stretch.
        if (c < u'\u00C4' || c > u'\u00FC')
            continue;
        // A linear search over seven entries. Units in the range that are not named letters, such
        // as U+00C5, stay in the stretch.
        const auto found = std::find_if(std::begin(named), std::end(named),
                                        [c](const auto &entry) { return entry.letter == c; });
        if (found == std::end(named))
            continue;
        // Escapes the plain text since the last named letter, then writes the letter's name.
        // Example: "aä<" escapes "a", adds "&auml;", and the final call below escapes "<".
        escape(QStringView(text).sliced(copied, i - copied));
        out += QLatin1StringView(found->name);
        copied = i + 1;
    }
    escape(QStringView(text).sliced(copied));
    return out;
}

// ---- string helpers --------------------------------------------------------------------

QString RegexConverter::trimRight(const QString &text)
{
    // What replacing "\s+$" by nothing does: every white space character at the
    // end goes (line ends are white space too), in linear time.
    qsizetype end = text.size();
    // Example: "ab \n\t" stops at 2 and gives "ab"; a text of only white space gives an empty
    // string.
    while (end > 0 && isRegexSpace(text.at(end - 1)))
        --end;
    return text.left(end);
}

QString RegexConverter::withoutFirstCharacter(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A high surrogate that stands alone, or is followed by anything but a low surrogate, is
    // dropped as one unit.
    const bool pair =
        text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    return text.mid(pair ? 2 : 1);
}

bool RegexConverter::replaceFirstOccurrenceOfString(QString &text, const QString &search,
                                                    const QString &withString)
{
    // An empty search would be found at 0 and insert withString there, so it counts as not found.
    if (search.isEmpty())
        return false;
    const qsizetype at = text.indexOf(search);
    if (at < 0)
        return false;
    text.replace(at, search.size(), withString);
    return true;
}

QString RegexConverter::replaceRanges(const QString &text, QList<RangeReplacement> replacements)
{
    if (replacements.isEmpty())
        return text;
    // Most passes find their places in text order already: then there is nothing
    // to sort (places that are all different have one order only).
    const bool inOrder =
        std::adjacent_find(replacements.cbegin(), replacements.cend(),
                           [](const RangeReplacement &a, const RangeReplacement &b) {
                               return a.range.location >= b.range.location;
                           }) == replacements.cend();
    if (!inOrder)
        std::sort(replacements.begin(), replacements.end(),
                  [](const RangeReplacement &a, const RangeReplacement &b) {
                      return a.range.location < b.range.location;
                  });
    QString out;
    qsizetype extra = 0;
    // Net growth is each replacement's size minus its range length, summed. It is negative when
    // the text shrinks, and the max below keeps the reserve at least the text's size. Example: two
    // 10-unit ranges replaced by 21-unit tokens add 22.
    for (const RangeReplacement &r : std::as_const(replacements))
        extra += r.replacement.size() - r.range.length;
    out.reserve(text.size() + std::max<qsizetype>(extra, 0));
    qsizetype at = 0;
    for (const RangeReplacement &r : std::as_const(replacements)) {
        ConversionBudget::checkpoint();
        // A skipped range leaves its text as it was; because at only moves forward, the first of
        // two overlapping ranges in location order wins.
        if (!r.range.isFound() || r.range.location < at || r.range.end() > text.size())
            continue; // overlapping or outside the text: not a place we can write
        out += QStringView(text).mid(at, r.range.location - at);
        out += r.replacement;
        at = r.range.end();
    }
    // Copies the tail after the last written range.
    out += QStringView(text).mid(at);
    return out;
}

void RegexConverter::replaceRangesInWorkingText(QList<RangeReplacement> replacements)
{
    str = replaceRanges(str, std::move(replacements));
}

void RegexConverter::putBackFirstOccurrences(QString &text, const PlaceholderStore &store)
{
    putBackFirstOccurrences(text, store, nullptr);
}

void RegexConverter::putBackFirstOccurrences(QString &text, const PlaceholderStore &store,
                                             QSet<QString> *usedTokens)
{
    // An empty store or an empty text leaves the text as it is.
    if (store.isEmpty() || text.isEmpty())
        return;

    // Tokens by text, the distinct token lengths (longest first, so that a token
    // that begins another is not taken for it) and the code units tokens begin with.
    QHash<QStringView, const QString *> pieces;
    pieces.reserve(store.size());
    std::vector<qsizetype> lengths;
    // One flag for each of the 65536 UTF-16 values, so testing whether a position can start a
    // token is a single lookup.
    std::vector<bool> firstUnits(0x10000, false);
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        // An empty key would match everywhere, so it is left out of every table.
        if (it.key().isEmpty())
            continue;
        // Maps each token to its piece by address, so used can tell pieces apart even when two of
        // them hold equal text.
        pieces.insert(QStringView(it.key()), &it.value());
        if (std::find(lengths.begin(), lengths.end(), it.key().size()) == lengths.end())
            lengths.push_back(it.key().size());
        firstUnits[it.key().at(0).unicode()] = true;
    }
    // Longest first: at "%X12", with tokens "%X1" and "%X12", the longer is tried first, so "%X1"
    // is not taken for part of it.
    std::sort(lengths.begin(), lengths.end(), std::greater<>());

    const QStringView view(text);
    QString out;
    qsizetype copiedUpTo = 0;
    qsizetype remaining = pieces.size();
    QSet<const QString *> used;
    // Stops early once every token has been put back; the tail copy below takes the rest.
    for (qsizetype i = 0; i < view.size() && remaining > 0;) {
        if (!firstUnits[view.at(i).unicode()]) {
            ++i;
            continue;
        }
        qsizetype matched = 0;
        for (const qsizetype length : lengths) {
            if (i + length > view.size())
                continue;
            const auto found = pieces.constFind(view.mid(i, length));
            // A token already put back is passed over here, so only its first occurrence is
            // replaced.
            if (found == pieces.cend() || used.contains(found.value()))
                continue;
            // out stays null until the first match, so a text that holds no token is never copied.
            if (out.isNull())
                out.reserve(text.size());
            out += view.mid(copiedUpTo, i - copiedUpTo);
            out += *found.value();
            used.insert(found.value());
            --remaining;
            matched = length;
            break;
        }
        if (matched > 0) {
            // Jumps past the token. The piece just written lands in out, not in the scanned text,
            // so it is never searched for tokens.
            i += matched;
            copiedUpTo = i;
        } else {
            ++i;
        }
    }
    // When no token was found, the text is left untouched and usedTokens receives nothing.
    if (used.isEmpty())
        return;
    if (usedTokens) {
        // Maps each used piece back to its key by address.
        for (auto it = store.cbegin(); it != store.cend(); ++it) {
            if (used.contains(&it.value()))
                usedTokens->insert(it.key());
        }
    }
    out += view.mid(copiedUpTo);
    text = out;
}
