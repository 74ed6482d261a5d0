#pragma once

#include "platform/regex.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

// One row of a converter's rule table. A row with regexReplace set is a regular
// expression without the dot-all option, whatever regexMultiLineReplace says; a row
// with only regexMultiLineReplace set is a regular expression whose "." also matches
// line ends; a row with neither is a literal find-and-replace.
struct RegexRule
{
    QString name; // a label only; nothing reads it
    QString pattern;
    QString templateText; // replacement template, or the literal replacement
    bool regexReplace = false;
    bool regexMultiLineReplace = false;
    // Read only by the engines some converters build on top (the Markdown heading
    // rows, the Textile block tables); simpleTransform ignores both.
    bool dotMatch = false;
    QVariantMap extra; // further keys a converter's own engine may want ("blockTag")

    static RegexRule regex(const QString &name, const QString &pattern, const QString &templateText)
    {
        RegexRule r = literal(name, pattern, templateText);
        r.regexReplace = true;
        return r;
    }
    static RegexRule dotAll(const QString &name, const QString &pattern,
                            const QString &templateText)
    {
        RegexRule r = literal(name, pattern, templateText);
        r.regexMultiLineReplace = true;
        return r;
    }
    static RegexRule literal(const QString &name, const QString &find, const QString &replacement)
    {
        RegexRule r;
        r.name = name;
        r.pattern = find;
        r.templateText = replacement;
        return r;
    }

    bool isLiteral() const { return !regexReplace && !regexMultiLineReplace; }
    bool operator==(const RegexRule &other) const = default;
};

using RegexRules = QList<RegexRule>;

// A placeholder token stands in the working text for a protected piece until the
// piece is put back; a store maps each token to its piece.
using PlaceholderStore = QHash<QString, QString>;

namespace PlaceholderToken {
// "%%SavedHTMLBlock(n)%%", the token of the base store.
QString savedHTMLBlock(qsizetype number);
} // namespace PlaceholderToken

// One replacement at a fixed place of a text (see RegexConverter::replaceRanges).
struct RangeReplacement
{
    TextRange range;
    QString replacement;
};

// The base of every built-in converter: the working text the passes rewrite, the
// rule table and its engine, the placeholder store and the small regex, trimming and
// escaping helpers the converters share.
//
// A subclass constructor calls setHTML5orXHTML() first (its rule templates embed
// HTML_close), then builds its table, then initialises the base with the text and
// that table (the protected constructor taking no arguments plus
// initWithString(text, regexArray), or the public constructor).
class RegexConverter
{
public:
    // The class form: a plain converter over the text and table, with HTML_close
    // read from the settings.
    RegexConverter(const QString &text, const RegexRules &regexArray);
    virtual ~RegexConverter() = default;

    RegexConverter(const RegexConverter &) = delete;
    RegexConverter &operator=(const RegexConverter &) = delete;

    // ---- the working text -------------------------------------------------------
    // For tests only: the text as the passes left it.
    const QString &workingText() const { return str; }
    const RegexRules &rules() const { return regexes; }
    // For tests only: the HTML blocks set aside.
    const PlaceholderStore &savedHTMLBlocks() const { return htmlBlocksEscaped; }
    const QString &htmlClose() const { return HTML_close; }

    // Runs the rows of the rule table over the working text, in order.
    void simpleTransform();

    // Protects every block from a start mark to the next end mark behind a
    // "%%SavedHTMLBlock(n)%%" token; the store keeps the block without its marks.
    void saveHTMLBlocksWithStart(const QString &startPattern, const QString &endSymbol,
                                 const QString &replaceStart, const QString &replaceEnd);
    // Puts every piece of the base store back in place of its token.
    void returnSavedHTMLBlocks();

    // All matches in the working text, left to right, with whole-match and group
    // ranges in UTF-16 units. A pattern that does not compile is logged and gives
    // no match.
    QList<RegexMatch> matchesForPattern(const QString &pattern) const;
    QList<RegexMatch> matchesForDotMatchedPattern(const QString &pattern) const;

    // Replaces every match in the working text by the expanded template.
    void replaceMatchesWithPattern(const QString &pattern, const QString &andTemplate,
                                   bool dotMatch);

    // ---- helpers on plain strings ---------------------------------------------------
    static QString trimRight(const QString &text);
    // The text without its first character: both halves of a surrogate pair go
    // together, so no pass leaves half a character behind.
    static QString withoutFirstCharacter(const QString &text);
    // & first, then " > < and the German letters as named references.
    static QString htmlentities(const QString &text);

    // Replaces the first occurrence of `search` (case-sensitive); false, and the
    // text unchanged, when there is none.
    static bool replaceFirstOccurrenceOfString(QString &text, const QString &search,
                                               const QString &withString);

    // Writes each replacement over its own range, in one pass. The ranges must not
    // overlap; their order in the list does not matter. Passes that find a match and
    // then used to look for the first occurrence of its text use this instead, so
    // that an identical text earlier in the note is left alone.
    static QString replaceRanges(const QString &text, QList<RangeReplacement> replacements);
    void replaceRangesInWorkingText(QList<RangeReplacement> replacements);

    // For every token of the store, replaces its first occurrence in the text by its
    // piece; tokens that are not in the text are skipped. One scan over the text, so
    // the cost does not grow with tokens x text length. The pieces must not hold
    // tokens of the same store (a piece is never scanned again).
    static void putBackFirstOccurrences(QString &text, const PlaceholderStore &store);
    // The same; `used` receives the tokens that were found and put back.
    static void putBackFirstOccurrences(QString &text, const PlaceholderStore &store,
                                        QSet<QString> *used);

    // The setting that switches void tags to their HTML5 form.
    static constexpr const char *useHTML5Key = "MARKUP_USE_HTML5";

protected:
    // For subclasses: HTML_close is not set yet; call setHTML5orXHTML() and then
    // initWithString().
    RegexConverter() = default;

    // HTML_close = ">" when MARKUP_USE_HTML5 is on, else " />".
    void setHTML5orXHTML();
    void initWithString(const QString &text, const RegexRules &regexArray);

    // Runs one rule over a text (as simpleTransform does for each row).
    static void applyRule(QString &text, const RegexRule &rule);
    // Replace-all with a pattern; logs "Error for Pattern %@ - %@" and leaves the
    // text alone when the pattern does not compile.
    static void replaceAllInText(QString &text, const QString &pattern, const QString &templateText,
                                 bool dotMatch);
    static QList<RegexMatch> matchesInText(const QString &text, const QString &pattern,
                                           bool dotMatch);

    RegexRules regexes;
    QString str;
    PlaceholderStore htmlBlocksEscaped;
    QString HTML_close;
};
