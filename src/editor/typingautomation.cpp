/*
 * Decides what a single typed character or a deletion does in a markup note: it goes in as typed,
 * or a range is replaced by other text, with an optional selection afterwards. decide clamps the
 * edit range, then hands line breaks to onReturn (list continuation, list ending, table headers,
 * headline breaks), a tab to onTab (indenting, tab actions, spelled-out numbers, table cells), and
 * brackets or quotes to onPairing and then to the typographic quote rule. The per-language
 * functions supply list markers and table and headline rules, and the counter conversions step
 * Roman, numbered and lettered markers. selectionAfter maps the old selection onto a decision's
 * result.
 */
#include "editor/typingautomation.h"

#include "editor/textmarkers.h"
#include "editor/texttokens.h"
#include "platform/regex.h"

#include <algorithm>
#include <limits>

namespace {

using Decision = TypingAutomation::Decision;

// Uses TextTokens' newline class: LF through CR, NEL, U+2028 and U+2029.
bool isLineBreak(QChar c)
{
    return TextTokens::isNewline(c.unicode());
}
// Only space and tab; other Unicode white space counts as ordinary text here.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool isSpaceTabOrBreak(QChar c)
{
    return isSpaceOrTab(c) || isLineBreak(c);
}

// Strips the characters `strip` accepts from both ends; a text made only of them gives an empty
// string.
QString trimmed(const QString &text, bool (*strip)(QChar))
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
QString trimSpaceTab(const QString &text)
{
    return trimmed(text, isSpaceOrTab);
}
QString trimSpaceTabBreak(const QString &text)
{
    return trimmed(text, isSpaceTabOrBreak);
}
// Spaces and line breaks only; tabs stay.
QString trimSpaceBreak(const QString &text)
{
    return trimmed(text, [](QChar c) { return c == QLatin1Char(' ') || isLineBreak(c); });
}

// The text up to the first space or tab.
QString firstWord(const QString &text)
{
    // Only spaces and tabs end the word, so a line break stays part of it.
    qsizetype end = 0;
    while (end < text.size() && !isSpaceOrTab(text.at(end)))
        ++end;
    return text.left(end);
}

bool startsAtLineStart(const Regex &regex, const QString &line)
{
    // The leftmost match has to begin at 0, which anchors the pattern without a "^" in it.
    const auto match = regex.firstMatch(line);
    return match && match->range(0).location == 0;
}

// A run of decimal digits plus one, written without leading zeros. Done on the digits
// themselves, so that a long run neither overflows nor loses its last places.
QString incrementedDigits(QString digits)
{
    // Leading zeros go, but the last digit is kept: "007" becomes "7" and "000" becomes "0".
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    digits = digits.mid(zeros);
    if (digits.isEmpty())
        return QStringLiteral("1");
    // Carries from the right: "129" becomes "130"; "99" turns to "00" and gets a leading 1, giving
    // "100".
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) != QLatin1Char('9')) {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

// Keeps the Decision's default kind, unlike replace and typingInsert; only countUpdate is set.
Decision accept(bool countUpdate = false)
{
    Decision decision;
    decision.countUpdate = countUpdate;
    return decision;
}

Decision replace(qsizetype location, qsizetype length, const QString &text, const char *undoKey,
                 bool scroll = false)
{
    Decision decision;
    decision.kind = Decision::Kind::Replace;
    decision.location = location;
    decision.length = length;
    decision.text = text;
    decision.undoKey = QString::fromLatin1(undoKey);
    decision.scrollToSelection = scroll;
    return decision;
}

// Unlike replace, it carries no undo key and no scroll request.
Decision typingInsert(qsizetype location, qsizetype length, const QString &text)
{
    Decision decision;
    decision.kind = Decision::Kind::TypingInsert;
    decision.location = location;
    decision.length = length;
    decision.text = text;
    return decision;
}

// What the text before the caret says about the current line.
struct Line
{
    qsizetype start = 0; // where the current line begins
    QString text;        // from there to the caret (L)
    QString previous;    // the line before, trimmed; empty on the first line
    QString first;       // the first word of L
};

// Walks back from `location` to the last line break for the line's start, then once more for the
// line before; `location` must lie within the text. The first word is taken after leading spaces
// and tabs are trimmed.
Line currentLine(const QString &text, qsizetype location)
{
    Line line;
    qsizetype start = location;
    while (start > 0 && !isLineBreak(text.at(start - 1)))
        --start;
    line.start = start;
    line.text = text.mid(start, location - start);
    if (start > 0) {
        qsizetype previousStart = start - 1;
        while (previousStart > 0 && !isLineBreak(text.at(previousStart - 1)))
            --previousStart;
        // start - 1 is the break that ends the previous line, so the slice leaves it out.
        line.previous = trimSpaceTabBreak(text.mid(previousStart, start - 1 - previousStart));
    }
    line.first = firstWord(trimSpaceTab(line.text));
    return line;
}

// TagBullet is a line whose first word only starts with the language's first list type, as
// "<li>text", when that type contains "li".
enum class Item { None, Bullet, TagBullet, Roman, Number, Letter };

// Builds what follows a typed line break: the line's leading tabs plus the next list marker, a
// table separator row, a list ending when the item holds only its marker, or a second break after
// a headline; with none of these the break goes in as typed.
Decision onReturn(const QString &text, qsizetype location, qsizetype length,
                  const TypingAutomation::Context &context)
{
    const Line line = currentLine(text, location);
    const QString &L = line.text;
    const QStringList listTypes = TypingAutomation::availableListTypes(context.language);

    // Only leading tabs carry over as indentation; spaces do not.
    QString indent;
    if (L.startsWith(QLatin1Char('\t'))) {
        qsizetype tabs = 0;
        while (tabs < L.size() && L.at(tabs) == QLatin1Char('\t'))
            ++tabs;
        indent = L.left(tabs);
    }

    bool roman = false;
    bool number = false;
    bool letter = false;
    if (context.alphanumericListAutoContinue) {
        static const Regex romanPattern(QStringLiteral("[MCDXILV]{1,} "),
                                        RegexOption::CaseInsensitive);
        static const Regex numberPattern(QStringLiteral("[0-9]{1,}\\. "),
                                         RegexOption::CaseInsensitive);
        static const Regex letterPattern(QStringLiteral("[A-Z]{1,}\\. "),
                                         RegexOption::CaseInsensitive);
        // "iv item" matches as Roman, "12. item" as a number and "ab. item" as letters; the chain
        // below tries bullets first, then Roman, number and letter.
        roman = startsAtLineStart(romanPattern, L);
        number = startsAtLineStart(numberPattern, L);
        letter = startsAtLineStart(letterPattern, L);
    }

    Item item = Item::None;
    QString marker;
    QString oldMarker;
    const QString space = QStringLiteral(" ");
    // Among the lists below, only bbcode's "[li]" and html's "<li>" contain "li".
    const QString head = listTypes.value(0);
    // A first word that is exactly a list type is a bullet: "- text" goes on with "- ".
    if (listTypes.contains(line.first)) {
        item = Item::Bullet;
        marker = line.first + space;
    } else if (!line.first.isEmpty() && line.first.startsWith(head) &&
               head.contains(QLatin1String("li"))) {
        item = Item::TagBullet;
        marker = head + space;
    } else if (roman) {
        item = Item::Roman;
        // w keeps its trailing space, which counts 0 in convertToNormal: "iv " is lower case, so 4
        // + 1 = 5 gives the marker "v "; "IV " gives "V ".
        const QString w = firstWord(L) + space;
        if (w == w.toLower()) {
            marker =
                TypingAutomation::convertToRoman(TypingAutomation::convertToNormal(w.toUpper()) + 1)
                    .toLower() +
                space;
        } else {
            marker =
                TypingAutomation::convertToRoman(TypingAutomation::convertToNormal(w) + 1) + space;
        }
        oldMarker = w;
    } else if (number) {
        item = Item::Number;
        // line.first is "12." here; without the point it is "12", so the marker becomes "13. " and
        // the old marker "12. ".
        QString digits = line.first;
        digits.remove(QLatin1Char('.'));
        marker = incrementedDigits(digits) + QStringLiteral(". ");
        oldMarker = firstWord(L) + space;
    } else if (letter) {
        // "ab. rest" splits into "ab" and "rest"; an empty rest means the item holds only its
        // marker, so no next marker is made.
        const QStringList parts = L.split(QStringLiteral(". "));
        const QString letters = trimSpaceTab(parts.value(0));
        const QString rest = trimSpaceTab(parts.value(1));
        const bool lower = letters == letters.toLower();
        // Letter counters read as base 26 with A = 1: "A" is 1, "Z" 26, "AA" 27.
        const qint64 value = TypingAutomation::convertAlphaCountToNormal(letters.toUpper());
        // A line starts a letter list with one letter ("a. "); a counter of more
        // letters only goes on with the list of the line before ("Z. " before
        // "AA. "). Else it is a word of the user's ("etc. ", "No. "), which neither
        // starts a list nor, standing alone, ends one.
        bool counter = lower || letters == letters.toUpper();
        // Mixed case such as "No" is never a counter; "etc" (3903) is one only when the line
        // before starts with "etb. ", the counter before it.
        if (counter && letters.size() > 1) {
            const QString before = TypingAutomation::convertIntValueToAlphaCount(value - 1);
            counter = line.previous.startsWith((lower ? before.toLower() : before) +
                                               QStringLiteral(". "));
        }
        if (counter) {
            item = Item::Letter;
            // A counter too long to count on is left alone rather than wrapped round.
            if (!rest.isEmpty() && value < std::numeric_limits<qint64>::max()) {
                // After "z" (26) comes 27, "AA", lowered to "aa. ".
                const QString next = TypingAutomation::convertIntValueToAlphaCount(value + 1);
                marker = (lower ? next.toLower() : next) + QStringLiteral(". ");
            }
            // Set even without a next marker, so a lone "b. " can end the list below.
            oldMarker = firstWord(L) + space;
        }
    }

    // For bullets the same marker goes on, so the old marker is the marker itself.
    if (item == Item::Bullet || item == Item::TagBullet) {
        oldMarker = marker;
        // A table row on the first line, or after an empty line, in multimarkdown or
        // markdownextra.
        if (line.previous.isEmpty() && TypingAutomation::performTableAutoHeader(context.language) &&
            marker == QLatin1String("| ")) {
            // The first row of a table: the separator row follows it.
            const QStringList cells = L.split(QLatin1Char('|'));
            // "| a | b |" splits into 4 parts with an empty last one, so 2 cells; "| a | b" splits
            // into 3 parts, also 2 cells.
            const qsizetype cellCount =
                trimSpaceTabBreak(cells.last()).isEmpty() ? cells.size() - 2 : cells.size() - 1;
            // Two cells give "| ---- \t| ---- \t|  \n| ": the separator row, then a new row; a
            // negative count gives no cells.
            marker = QStringLiteral("| ---- \t").repeated(std::max<qsizetype>(cellCount, 0)) +
                     QStringLiteral("|  \n| ");
        }
    }

    if (item != Item::None && trimSpaceTabBreak(L) == trimSpaceTab(oldMarker)) {
        // An item with nothing but its marker ends the list.
        const QString before = text.left(location);
        // On a line "-" whose space was deleted, "- " may only be found on an earlier line, ending
        // before location - 1; the bare "-" just before the caret is then taken instead.
        qsizetype found = before.lastIndexOf(oldMarker);
        qsizetype foundLength = oldMarker.size();
        if (found < 0 || found + foundLength < location - 1) {
            const QString bare = trimSpaceTab(oldMarker);
            found = before.lastIndexOf(bare);
            foundLength = bare.size();
        }
        // The marker becomes a break, leaving an empty line; when nothing is found, the line is
        // treated as an ordinary list item below.
        if (found >= 0)
            return replace(found, foundLength, QStringLiteral("\n"), "UNDO_TEXT_ACTION", true);
    }

    QString closing;
    // For "<li> " the closing tag is "</li>", added after a space unless the line has it, so
    // "<li>x" ends as "<li>x </li>" before the break.
    if ((item == Item::Bullet || item == Item::TagBullet) && marker.contains(QLatin1String("li"))) {
        const QString tag =
            trimSpaceBreak(QString(marker).replace(QLatin1String("li"), QLatin1String("/li")));
        if (!L.contains(tag))
            closing = space + tag;
    }
    // With leading tabs the new line keeps them even off a list.
    const QString next = indent + marker;
    if (!next.isEmpty()) {
        return replace(location, length, closing + QLatin1Char('\n') + next, "UNDO_TEXT_ACTION",
                       true);
    }
    // An empty identifier would match every line, so it is ruled out before startsWith.
    if (context.headlineDoubleBreak && !context.headlineBreakIdentifier.isEmpty() &&
        L.startsWith(context.headlineBreakIdentifier)) {
        return replace(location, length, QStringLiteral("\n\n"), "UNDO_TEXT_ACTION", true);
    }
    return accept(true);
}

// Tab; nullopt when the pairing rules are to be tried next.
std::optional<Decision> onTab(const QString &text, qsizetype location, qsizetype length,
                              const TypingAutomation::Context &context)
{
    // A selection is indented line by line: "a\nb\n" gives the parts "a", "b", "" and becomes
    // "\ta\n\tb\n", since an empty last part gets no tab; every line break becomes "\n". The
    // result stays selected.
    if (length > 0) {
        const QString selected = text.mid(location, length);
        QStringList parts;
        qsizetype start = 0;
        for (qsizetype i = 0; i < selected.size(); ++i) {
            if (isLineBreak(selected.at(i))) {
                parts << selected.mid(start, i - start);
                start = i + 1;
            }
        }
        parts << selected.mid(start);
        QString result;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            result += QLatin1Char('\t') + parts.at(i) + QLatin1Char('\n');
        if (!parts.last().isEmpty())
            result += QLatin1Char('\t') + parts.last();
        Decision decision = replace(location, length, result, "UNDO_INDENTION_CHANGE");
        decision.selectLocation = location;
        decision.selectLength = result.size();
        return decision;
    }

    // The word is the run before the caret back to the last space, tab or break.
    qsizetype wordStart = location;
    while (wordStart > 0 && !isSpaceTabOrBreak(text.at(wordStart - 1)))
        --wordStart;
    const QString word = trimSpaceTabBreak(text.mid(wordStart, location - wordStart));
    const qsizetype wordLength = location - wordStart;

    // A word naming a tab action is replaced by the action's text; its first "{*}" becomes
    // TextMarkers::placeholder, which is then selected. The map is fetched anew on each tab.
    if (!word.isEmpty() && context.tabActions) {
        const QVariantMap actions = context.tabActions();
        const auto action = actions.constFind(word);
        if (action != actions.constEnd()) {
            QString inserted = action->toString();
            const QString mark = QString::fromLatin1(TextMarkers::placeholder);
            const qsizetype at = inserted.indexOf(QLatin1String("{*}"));
            if (at >= 0)
                inserted.replace(at, 3, mark);
            Decision decision = replace(wordStart, wordLength, inserted, "UNDO_TAB_ACTION");
            if (at >= 0) {
                decision.selectLocation = wordStart + at;
                decision.selectLength = mark.size();
            }
            return decision;
        }
    }

    // A null string from spellOut leaves the word for the rules below.
    if (!word.isEmpty() && context.spellOut) {
        const QString words = context.spellOut(word);
        if (!words.isNull())
            return replace(wordStart, wordLength, words, "UNDO_TAB_ACTION");
    }

    const Line line = currentLine(text, location);
    // In a table row, a line that starts with "|" and has at least two characters before the
    // caret, a tab adds "\t| " at the caret, in multimarkdown, textile and markdownextra only.
    if (line.text.size() >= 2 && line.text.at(0) == QLatin1Char('|') &&
        TypingAutomation::performTableEditingHelp(context.language)) {
        return replace(location, 0, QStringLiteral("\t| "), "UNDO_TAB_ACTION");
    }

    // The two characters before the caret, trimmed: a list marker just typed with its space, as "-
    // ", moves its whole line in by a tab. A text that is no marker takes the tab as typed.
    const QString two = location >= 2 ? text.mid(location - 2, 2) : QString();
    const QString marker = trimSpaceTab(two);
    if (!TypingAutomation::availableListTypes(context.language).contains(marker))
        return accept();
    if (two == marker + QLatin1Char(' '))
        return replace(line.start, line.text.size(), QLatin1Char('\t') + line.text,
                       "UNDO_TAB_ACTION");
    // Reached when a marker has a space before it rather than after, as " -"; decide then goes on
    // to its later rules.
    return std::nullopt;
}

// Brackets and straight double quotation marks; nullopt when the typographic marks
// are to be tried next.
std::optional<Decision> onPairing(const QString &text, qsizetype location, qsizetype length,
                                  QChar typed, const TypingAutomation::Context &context)
{
    // Brackets close with their partner; '"', the only other character decide passes here, uses
    // the context's openTag and closeTag, which may be longer than one character.
    const bool quote = typed == QLatin1Char('"');
    QString open = QString(typed);
    QString close;
    switch (typed.unicode()) {
    case '<':
        close = QStringLiteral(">");
        break;
    case '[':
        close = QStringLiteral("]");
        break;
    case '(':
        close = QStringLiteral(")");
        break;
    case '{':
        close = QStringLiteral("}");
        break;
    default:
        open = context.openTag;
        close = context.closeTag;
        break;
    }

    // A selection is always wrapped: replacing it by an empty pair would lose the
    // selected text.
    if (length > 0)
        return replace(location, length, open + text.mid(location, length) + close,
                       "UNDO_TEXT_ACTION");

    // Without a selection a pair goes in only before a space, tab, break or the end, and a quote
    // also only after one of these or at the start; otherwise nullopt lets decide go on.
    const bool atEnd = location >= text.size();
    if (!atEnd && !isSpaceTabOrBreak(text.at(location)))
        return std::nullopt;
    if (quote && location > 0 && !isSpaceTabOrBreak(text.at(location - 1)))
        return std::nullopt;
    Decision decision = typingInsert(location, length, open + close);
    // Between the marks, whatever their length.
    decision.selectLocation = location + open.size();
    decision.pair = true;
    return decision;
}

} // namespace

TypingAutomation::Decision TypingAutomation::decide(const QString &text, qsizetype location,
                                                    qsizetype length, const QString &replacement,
                                                    const Context &context)
{
    // Out-of-range input is clamped, so location 50 in a 10-character text becomes 10 with length
    // 0; the helpers rely on this when they index around `location`.
    location = std::clamp<qsizetype>(location, 0, text.size());
    length = std::clamp<qsizetype>(length, 0, text.size() - location);

    // Text of two or more characters, including "\r\n", and any letter go in untouched; only
    // single non-letter characters and deletions are automated.
    if (replacement.size() >= 2)
        return accept();
    for (const QChar c : replacement) {
        if (c.isLetter())
            return accept();
    }

    // Deleting one space that follows a character listed in CHRST_List, on a line starting with a
    // tab, removes that tab from the line instead, and the space stays.
    if (replacement.isEmpty() && length == 1 && location > 0 &&
        text.at(location) == QLatin1Char(' ') &&
        QStringView(CHRST_List).contains(text.at(location - 1))) {
        const Line line = currentLine(text, location);
        if (line.text.startsWith(QLatin1Char('\t')))
            return replace(line.start, line.text.size(), line.text.mid(1), "UNDO_INDENTION_CHANGE",
                           true);
    }

    // Any line break, including a lone "\r" or U+2028, goes to onReturn.
    bool lineBreak = false;
    for (const QChar c : replacement)
        lineBreak = lineBreak || isLineBreak(c);
    if (lineBreak)
        return onReturn(text, location, length, context);

    // A nullopt from onTab lets the tab fall through to the end, where it is accepted as white
    // space.
    if (replacement == QLatin1String("\t")) {
        if (auto decision = onTab(text, location, length, context))
            return *decision;
    }

    // A nullopt from onPairing, as for "(" typed before a word, goes on to the quote rule.
    if (context.autoPairBraces && !replacement.isEmpty() &&
        QStringView(u"<[({\"").contains(replacement.at(0))) {
        if (auto decision = onPairing(text, location, length, replacement.at(0), context))
            return *decision;
    }

    // With openTag "“" and closeTag "”", '"' gives "“" at the start, after a space, tab or break,
    // or right after "”", and "”" after anything else.
    if (replacement == QLatin1String("\"") && context.openTag != QLatin1String("\"")) {
        bool opening = location == 0;
        if (!opening) {
            const QChar previous = text.at(location - 1);
            opening = isSpaceTabOrBreak(previous) ||
                      (!context.closeTag.isEmpty() && previous == context.closeTag.at(0));
        }
        return typingInsert(location, length, opening ? context.openTag : context.closeTag);
    }

    // Whatever is left goes in as typed; a space, tab or break sets countUpdate.
    bool space = false;
    for (const QChar c : replacement)
        space = space || isSpaceTabOrBreak(c);
    return accept(space);
}

// An explicit selection from the decision wins. An edit wholly before the old selection shifts it
// by the growth: replacing 2 characters with 5 at 0 moves a caret at 10 to 13. Otherwise the caret
// goes just after the inserted text.
std::pair<qsizetype, qsizetype> TypingAutomation::selectionAfter(const Decision &decision,
                                                                 qsizetype oldLocation,
                                                                 qsizetype oldLength)
{
    if (decision.selectLocation)
        return {*decision.selectLocation, decision.selectLength};
    if (decision.location + decision.length <= oldLocation) {
        const qsizetype shift = decision.text.size() - decision.length;
        return {oldLocation + shift, oldLength};
    }
    return {decision.location + decision.text.size(), 0};
}

QString TypingAutomation::spelledOutNumber(const QString &word)
{
    return TextTokens::spelledOutNumber(word);
}

// ---------------------------------------------------------------- per language

QStringList TypingAutomation::availableListTypes(const QString &language)
{
    // Unknown languages get "*", "-" and "+"; multimarkdown, markdownextra and textile add "|" for
    // tables. The first entry is the one onReturn tests for tag bullets.
    const QStringList markdown = {QStringLiteral("*"), QStringLiteral("-"), QStringLiteral("+"),
                                  QStringLiteral(".")};
    const QStringList levels = {QStringLiteral("*"),     QStringLiteral("#"),
                                QStringLiteral("**"),    QStringLiteral("##"),
                                QStringLiteral("***"),   QStringLiteral("###"),
                                QStringLiteral("****"),  QStringLiteral("####"),
                                QStringLiteral("*****"), QStringLiteral("#####")};
    if (language == QLatin1String("markdown") || language == QLatin1String("zephyl"))
        return markdown;
    if (language == QLatin1String("multimarkdown") || language == QLatin1String("markdownextra"))
        return markdown + QStringList{QStringLiteral("|")};
    if (language == QLatin1String("textile"))
        return levels + QStringList{QStringLiteral("|")};
    if (language == QLatin1String("wikitext"))
        return levels;
    if (language == QLatin1String("bbcode"))
        return {QStringLiteral("[li]"), QStringLiteral("[*]")};
    if (language == QLatin1String("html"))
        return {QStringLiteral("<li>")};
    return {QStringLiteral("*"), QStringLiteral("-"), QStringLiteral("+")};
}

bool TypingAutomation::performTableEditingHelp(const QString &language)
{
    // Table tab help is for the three languages whose list types include "|".
    return language == QLatin1String("multimarkdown") || language == QLatin1String("textile") ||
           language == QLatin1String("markdownextra");
}

bool TypingAutomation::performTableAutoHeader(const QString &language)
{
    // The automatic separator row is only for multimarkdown and markdownextra, not textile.
    return language == QLatin1String("multimarkdown") || language == QLatin1String("markdownextra");
}

QString TypingAutomation::headlineBreakIdentifier(const QString &language)
{
    // Other languages get an empty prefix.
    if (language == QLatin1String("markdown") || language == QLatin1String("multimarkdown") ||
        language == QLatin1String("markdownextra") || language == QLatin1String("zephyl"))
        return QStringLiteral("#");
    if (language == QLatin1String("textile"))
        return QStringLiteral("h1.");
    if (language == QLatin1String("bbcode"))
        return QStringLiteral("[h");
    if (language == QLatin1String("html"))
        return QStringLiteral("<h");
    if (language == QLatin1String("wikitext"))
        return QStringLiteral("==");
    return {};
}

// ---------------------------------------------------------------- counters

QString TypingAutomation::convertToRoman(qint64 value)
{
    // Greedy from the largest value, with the subtractive pairs in the table: 1994 takes M, CM, XC
    // and IV, giving "MCMXCIV". Zero or less gives an empty string, and large values repeat "M".
    static const struct
    {
        qint64 value;
        const char *symbol;
    } symbols[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                   {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                   {5, "V"},    {4, "IV"},   {1, "I"}};
    QString roman;
    for (const auto &symbol : symbols) {
        while (value >= symbol.value) {
            roman += QLatin1String(symbol.symbol);
            value -= symbol.value;
        }
    }
    return roman;
}

qint64 TypingAutomation::convertToNormal(const QString &roman)
{
    const auto valueOf = [](QChar c) -> qint64 {
        switch (c.unicode()) {
        case 'I':
            return 1;
        case 'V':
            return 5;
        case 'X':
            return 10;
        case 'L':
            return 50;
        case 'C':
            return 100;
        case 'D':
            return 500;
        case 'M':
            return 1000;
        default:
            return 0;
        }
    };
    if (roman.isEmpty())
        return 0;
    qint64 total = valueOf(roman.back());
    for (qsizetype i = roman.size() - 2; i >= 0; --i) {
        const qint64 value = valueOf(roman.at(i));
        total += valueOf(roman.at(i + 1)) > value ? -value : value;
    }
    return total;
}

QString TypingAutomation::convertIntValueToAlphaCount(qint64 value)
{
    QString letters;
    // Base 26 with A = 1 and no zero digit: decrementing before each step makes 26 "Z" and 28
    // "AB"; zero or less gives an empty string.
    while (value > 0) {
        --value;
        letters.prepend(QChar(u'A' + char16_t(value % 26)));
        value /= 26;
    }
    return letters;
}

qint64 TypingAutomation::convertAlphaCountToNormal(const QString &letters)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : letters) {
        // Characters outside A to Z are skipped, so callers pass upper case.
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            continue;
        const qint64 digit = c.unicode() - u'A' + 1;
        // Checked before multiplying: a value past qint64's range returns the maximum, which
        // onReturn treats as too long to count on.
        if (value > (most - digit) / 26)
            return most;
        value = value * 26 + digit;
    }
    return value;
}
