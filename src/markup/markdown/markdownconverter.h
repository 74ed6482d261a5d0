#pragma once

#include "markup/numberedpieces.h"
#include "markup/regexconverter.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>

// The switches of the extended Markdown languages: a map from these keys to booleans
// (a missing key is off). Only the presence of javascript_anchors matters.
namespace MarkdownFlavour {
inline constexpr const char *tables_piped = "tables_piped";
inline constexpr const char *toc_create = "toc_create";
inline constexpr const char *tilde_strike = "tilde_strike";
inline constexpr const char *abbreviations = "abbreviations";
inline constexpr const char *bibliography = "bibliography";
inline constexpr const char *footnotes = "footnotes";
inline constexpr const char *definition_list = "definition_list";
inline constexpr const char *javascript_anchors = "javascript_anchors";

// What the conversion driver hands the two extended languages.
QVariantMap markdownExtra();
QVariantMap multiMarkdown();
} // namespace MarkdownFlavour

// The built-in converter of Markdown, Markdown Extra and MultiMarkdown. One object
// per conversion:
//
//     MarkdownConverter converter(text);
//     converter.setFlavour(MarkdownFlavour::markdownExtra()); // extended languages only
//     QString html = converter.transform();
class MarkdownConverter : public RegexConverter
{
public:
    explicit MarkdownConverter(const QString &text);
    MarkdownConverter(const QString &text, const QVariantMap &flavour);

    void setFlavour(const QVariantMap &flavour);
    QString transform();

    // The e-mail obfuscation draws a number from 1 to 99 per character; tests put a
    // fixed sequence here. The default is the process's random generator.
    using RandomSource = std::function<int()>;
    void setRandomSourceForTesting(RandomSource source) { random_ = std::move(source); }

    // The rule tables (built with this converter's HTML_close).
    RegexRules firstRegexMarkdown() const;
    RegexRules regexMarkdownLinks() const;
    RegexRules regexMarkdown() const;

    // Pieces other passes (and tests) use on their own.
    QString addPBlocks(const QString &text) const;
    QString obfuscateEmail(const QString &text) const;
    // The same written at the end of `out` (the same draws, in the same order).
    void appendObfuscatedEmail(QString &out, QStringView text) const;
    // The e-mail links of a text: the matches of
    // <([^<>\n\r\x{0B}\x{0C}\x{85}\x{2028}\x{2029}]*?)@([^<>...]*?)\.([^<>...]*?)>
    // (each group of that class), left to right.
    static QList<TextRange> emailLinkRanges(QStringView text);
    static QString makeHTMLList(const QString &list);
    static QString resolveOrderedLists(const QString &list);

    const QVariantMap &flavour() const { return mdFlavour; }
    // For tests only: the hash markers the converter was set up with.
    const QString &hashStart() const { return javaScriptHashStart; }
    const QString &hashEnd() const { return javaScriptHashEnd; }

protected:
    // The passes, in the order transform runs them. Virtual so that a test can make
    // one of them fail and watch the others go on.
    virtual void codeBlockSave();
    virtual void linkSave();
    virtual void firstSimpleTransform();
    virtual void quoteBlockFormatting();
    virtual void performTables();
    virtual void runSimpleTransform();
    virtual void toc_create();
    virtual void performList();
    virtual void escapeCharacters();
    virtual void strikethrough();
    virtual void nl2br();
    virtual void encodeEmailAddress();
    virtual void performAbbreviations();
    virtual void performBibliography();
    virtual void performFootNotes();
    virtual void referenceStyleFormatting();
    virtual void performDefinitionBlock();
    virtual void returnDefinitionBlocks();
    virtual void codeBlockReturn();
    virtual void linkReturn();
    virtual void unescapeCharacters();
    virtual void performPBlocking();

private:
    void setUp(const QString &text);
    void normalise();
    bool flag(const char *key) const;
    void protectListBullets();
    void restoreListBullets();
    void listPass(const QList<TextRange> &matches);
    void applyLinkRow(const RegexRule &row);
    const QString *savedLink(QStringView token) const;
    QString tableHTML(QList<QStringView> rows) const;

    QVariantMap mdFlavour;
    bool extendToMarkdownExtra = false;
    bool extendToMultiMarkdown = false;
    PlaceholderStore definitionBlocksEscaped;
    QString javaScriptHashStart;
    QString javaScriptHashEnd;

    // The pieces hidden behind "%SavedLink<n>%": the number says where a piece
    // stands, so finding one is an index, not a hash probe (a note of links makes
    // tens of thousands, and probing a table that size misses the cache at every
    // step). Numbers go on from one text to the next; they do not start again at 0.
    QStringList linkPieces_;
    qsizetype firstLinkNumber_ = 0;
    // The code hidden behind "%SavedCodeBlock<n>%", numbered the same way.
    NumberedPieces codePieces_{QStringLiteral("%SavedCodeBlock"), QStringLiteral("%")};
    RandomSource random_;
};
