#include "markup/zephyl/zephylconverter.h"

#include "markup/attributetext.h"
#include "markup/conversionbudget.h"
#include "markup/conversionprofile.h"
#include "markup/linearregex.h"
#include "markup/textsearch.h"
#include "markup/zephyl/firstoccurrencereplacer.h"
#include "markup/zephyl/zephylscanner.h"
#include "platform/log.h"
#include "platform/regularfile.h"

#include <QMap>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// A backslash before one of these characters makes it literal. The token keeps
// the character away from every pass until the very end.
struct EscapeRow
{
    const char16_t *sequence;
    const char16_t *token;
    const char16_t *character;
};

constexpr EscapeRow escapeTable[] = {
    {u"\\\\", u"%%01%%", u"\\"}, {u"\\*", u"%%02%%", u"*"}, {u"\\_", u"%%03%%", u"_"},
    {u"\\{", u"%%04%%", u"{"},   {u"\\}", u"%%05%%", u"}"}, {u"\\(", u"%%06%%", u"("},
    {u"\\)", u"%%07%%", u")"},   {u"\\[", u"%%08%%", u"["}, {u"\\]", u"%%09%%", u"]"},
    {u"\\>", u"%%10%%", u">"},   {u"\\#", u"%%11%%", u"#"}, {u"\\.", u"%%12%%", u"."},
    {u"\\!", u"%%13%%", u"!"},   {u"\\+", u"%%14%%", u"+"}, {u"\\-", u"%%15%%", u"-"},
    {u"\\:", u"%%16%%", u":"},   {u"\\$", u"%%17%%", u"$"}, {u"\\@", u"%%18%%", u"@"},
    {u"\\=", u"%%19%%", u"="},   {u"\\?", u"%%20%%", u"?"}, {u"\\~", u"%%21%%", u"~"},
    {u"\\<", u"%%22%%", u"<"},
};

const QString scriptAnchorStart =
    QStringLiteral("javascript:;\" onclick=\"document.location.hash='");
const QString scriptAnchorEnd = QStringLiteral("';");

QString tabs(qsizetype count)
{
    return count > 0 ? QString(count, u'\t') : QString();
}

// White space without the line ends: the separator spaces and the tab.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The tokens of a store as the text shows them (with their blanks and line ends
// trimmed), for a scan that finds them wherever they stand.
struct TokenIndex
{
    struct Entry
    {
        const QString *key;
        const QString *piece;
    };
    QHash<QStringView, Entry> keyOf; // trimmed token -> store key and piece
    std::vector<qsizetype> lengths;  // longest first
    std::vector<bool> firstUnits = std::vector<bool>(0x10000, false);
    std::vector<bool> lastUnits = std::vector<bool>(0x10000, false);

    explicit TokenIndex(const PlaceholderStore &store)
    {
        keyOf.reserve(store.size());
        // Views into the store's keys: the store does not change while an index
        // of it is in use.
        for (auto it = store.cbegin(); it != store.cend(); ++it) {
            const QStringView token = QStringView(it.key()).trimmed();
            if (token.isEmpty())
                continue;
            keyOf.insert(token, {&it.key(), &it.value()});
            if (std::find(lengths.begin(), lengths.end(), token.size()) == lengths.end())
                lengths.push_back(token.size());
            firstUnits[token.front().unicode()] = true;
            lastUnits[token.back().unicode()] = true;
        }
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
    }
};

// Writes `text` into `out` with the first occurrence of every token replaced by its
// piece, and the tokens inside that piece by theirs: what sweeping the text again
// and again until no token is left gives, in one pass over the text and the pieces.
void appendRestored(QString &out, QStringView text, const PlaceholderStore &store,
                    const TokenIndex &index, QSet<const QString *> &used)
{
    qsizetype copied = 0;
    ConversionBudget::Meter meter;
    for (qsizetype i = 0; i < text.size();) {
        meter.add();
        if (!index.firstUnits[text.at(i).unicode()]) {
            ++i;
            continue;
        }
        qsizetype matched = 0;
        for (const qsizetype length : index.lengths) {
            if (i + length > text.size() || !index.lastUnits[text.at(i + length - 1).unicode()])
                continue;
            const auto found = index.keyOf.constFind(text.mid(i, length));
            if (found == index.keyOf.cend() || used.contains(found->key))
                continue;
            out += text.mid(copied, i - copied);
            used.insert(found->key);
            appendRestored(out, *found->piece, store, index, used);
            matched = length;
            break;
        }
        if (matched > 0) {
            i += matched;
            copied = i;
        } else {
            ++i;
        }
    }
    out += text.mid(copied);
}

// Puts every piece of the store back in place of its token; the pieces put back
// leave the store.
void putBackAll(QString &text, PlaceholderStore &store)
{
    if (store.isEmpty() || text.isEmpty())
        return;
    QStringList usedKeys;
    {
        const TokenIndex index(store);
        QSet<const QString *> used;
        used.reserve(store.size());
        // Every piece goes back once at most, so the text and all the pieces bound the
        // result. Twice the text, as guessed before, is a block of tens of megabytes on
        // a large note: the allocator takes it fresh from the system for every pass, and
        // each of its pages faults when first written.
        qsizetype bound = text.size();
        for (const QString &piece : std::as_const(store))
            bound += piece.size();
        QString out;
        out.reserve(bound);
        appendRestored(out, text, store, index, used);
        if (used.isEmpty())
            return;
        text = out;
        if (used.size() == store.size()) {
            store.clear();
            return;
        }
        usedKeys.reserve(used.size());
        for (const QString *key : std::as_const(used))
            usedKeys.append(*key);
    }
    for (const QString &key : std::as_const(usedKeys))
        store.remove(key);
}

// Puts the pieces of numbered stores back in place of their tokens: the first
// occurrence of each token gets its piece, and the tokens inside that piece theirs,
// what sweeping the text again and again until no token is left gives, in one pass
// over the text and the pieces. The stores' markers must differ before their
// numbers, so that at most one token can start at a place (then trying them in turn
// finds what a lookup of every token length finds).
class NumberedRestore
{
public:
    // `takeOut`: the pieces put back leave their stores; otherwise they stay, and
    // each can be put back once in this restore.
    NumberedRestore(std::initializer_list<NumberedPieces *> stores, bool takeOut)
        : stores_(stores), takeOut_(takeOut)
    {
    }

    void run(QString &text)
    {
        qsizetype bound = text.size();
        qsizetype remaining = 0;
        for (const NumberedPieces *store : stores_) {
            bound += store->remainingSize();
            remaining += store->remaining();
        }
        if (remaining == 0 || text.isEmpty())
            return;
        // Every piece goes back once at most, so the text and all the pieces bound the
        // result. Twice the text, as guessed before, is a block of tens of megabytes
        // on a large note: the allocator takes it fresh from the system for every
        // pass, and each of its pages faults when first written.
        QString out;
        out.reserve(bound);
        append(out, text);
        if (putBackCount_ > 0)
            text = out;
    }

private:
    void append(QString &out, QStringView text)
    {
        qsizetype copied = 0;
        ConversionBudget::Meter meter;
        for (qsizetype i = text.indexOf(u'%'); i >= 0;) {
            meter.add();
            qsizetype size = 0;
            const std::optional<QStringView> piece = take(text, i, &size);
            if (!piece) {
                i = text.indexOf(u'%', i + 1);
                continue;
            }
            out += text.sliced(copied, i - copied);
            append(out, *piece);
            copied = i + size;
            i = text.indexOf(u'%', copied);
        }
        out += text.sliced(copied);
    }

    // The piece whose token starts at `at`, if it can still be put back; it is
    // counted as put back from now on.
    std::optional<QStringView> take(QStringView text, qsizetype at, qsizetype *size)
    {
        for (std::size_t s = 0; s < stores_.size(); ++s) {
            NumberedPieces *store = stores_[s];
            qsizetype number = -1;
            *size = store->tokenAt(text, at, &number);
            if (*size == 0 || number < 0)
                continue;
            const std::optional<QStringView> piece = store->piece(number);
            if (!piece)
                continue;
            if (takeOut_) {
                store->putBack(number);
            } else {
                const qint64 key = (qint64(s) << 56) | number;
                if (used_.contains(key))
                    continue;
                used_.insert(key);
            }
            ++putBackCount_;
            return piece;
        }
        return std::nullopt;
    }

    std::vector<NumberedPieces *> stores_;
    bool takeOut_;
    QSet<qint64> used_;
    qsizetype putBackCount_ = 0;
};

thread_local QString tableFolder;

// A table file: read whole as UTF-8, from inside the notebook only (see
// TableFolderScope).
std::optional<QString> readTableFile(const QString &path, QString *error)
{
    const QString relative = RegularFile::relativeInside(tableFolder, path);
    if (relative.isEmpty()) {
        *error = QStringLiteral("Not inside the notebook: %1").arg(path);
        return std::nullopt;
    }
    const RegularFile::Contents contents =
        RegularFile::readBeneath(tableFolder, relative, ZephylConverter::largestTableFile);
    if (!contents.ok) {
        *error = contents.error;
        return std::nullopt;
    }
    if (!contents.complete) {
        *error = QStringLiteral("The file is too large: %1").arg(path);
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(contents.bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("The file is not valid UTF-8: %1").arg(path);
        return std::nullopt;
    }
    return text;
}

// The text an in-page link target may take inside the onclick attribute's
// single-quoted JavaScript string: no way out of the string or the attribute.
QString scriptStringContent(const QString &id)
{
    QString out;
    out.reserve(id.size());
    for (const QChar c : id) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

ZephylConverter::TableFolderScope::TableFolderScope(const QString &notebookFolder)
    : previous_(std::exchange(tableFolder, notebookFolder))
{
}

ZephylConverter::TableFolderScope::~TableFolderScope()
{
    tableFolder = std::move(previous_);
}

ZephylConverter::ZephylConverter(const QString &note, bool scriptLinksOn)
{
    setHTML5orXHTML();
    QString text = note;

    useScriptAnchors = scriptLinksOn;
    javaScriptHashStart = scriptLinksOn ? scriptAnchorStart : QStringLiteral("#");
    javaScriptHashEnd = scriptLinksOn ? scriptAnchorEnd : QString();

    // The link root: the first [![root]!] of the note. Every copy of exactly that
    // directive goes; a directive with another root stays as text.
    QString error;
    const QList<RegexMatch> directives =
        MarkupRegex::matches(text, QStringLiteral("\\[\\!\\[(.*?)\\]\\!\\]"), {}, &error);
    if (!error.isEmpty()) {
        Log::message(QStringLiteral("Zephyl Init %1").arg(error));
    } else if (!directives.isEmpty()) {
        const QString whole = directives.first().captured(0);
        linkRoot_ = whole.mid(3, whole.size() - 6);
        text.replace(whole, QString());
    }
    text += QStringLiteral("\n\n");

    if (useScriptAnchors) {
        // Marks no note can hold: noncharacters, numbered until absent.
        for (int n = 0;; ++n) {
            anchorIdOpen = QChar(0xFDD0) + QString::number(n) + QChar(0xFDD0);
            anchorIdClose = QChar(0xFDD1) + QString::number(n) + QChar(0xFDD1);
            if (!text.contains(anchorIdOpen) && !text.contains(anchorIdClose))
                break;
        }
    }
    initWithString(text, regexZephyl(linkRoot_, javaScriptHashStart + anchorIdOpen,
                                     anchorIdClose + javaScriptHashEnd));
}

RegexRules ZephylConverter::regexZephyl(const QString &linkRoot, const QString &javaScriptStart,
                                        const QString &javaScriptEnd) const
{
    const auto rooted = [&](const char *format) {
        return QString::fromLatin1(format).replace(QLatin1String("%@"), linkRoot);
    };
    return {
        RegexRule::regex(QStringLiteral("headline1Alternative"),
                         QStringLiteral("(?m)^(.+?)[ ]*\\n(=+)[ ]*\\n+"),
                         QStringLiteral("<h1>$1</h1>\n")),
        RegexRule::regex(QStringLiteral("hyperlinkNamedRooted"),
                         QStringLiteral("\\[\\[(.*?)::(.*?)\\]\\]"),
                         rooted("<a href=\\\"%@$1\\\" alt=\\\"$1\\\" title=\\\"$1\\\">$2</a>")),
        RegexRule::regex(QStringLiteral("hyperlinkRooted"), QStringLiteral("\\[\\[(.*?)\\]\\]"),
                         rooted("<a href=\\\"%@$1\\\" alt=\\\"$1\\\" title=\\\"$1\\\">$1</a>")),
        RegexRule::regex(QStringLiteral("footNoteOrigin"), QStringLiteral("\\[\\^ (.*?)::(.*?)\\]"),
                         QStringLiteral("<a href=\"") + javaScriptStart + QStringLiteral("$1") +
                             javaScriptEnd + QStringLiteral("\">$2</a>")),
        RegexRule::regex(QStringLiteral("footNoteDestination"), QStringLiteral("\\[\\^ (.*?)\\]"),
                         QStringLiteral("<a name=\"$1\"> </a>")),
        RegexRule::regex(
            QStringLiteral("hyperlinkNamed"), QStringLiteral("\\[(.*?)::(.*?)\\]"),
            QStringLiteral("<a href=\\\"$1\\\" alt=\\\"$2\\\" title=\\\"$2\\\">$2</a>")),
        RegexRule::dotAll(QStringLiteral("underline"), QStringLiteral("\\_\\_(.*?)\\_\\_"),
                          QStringLiteral("<ins>$1</ins>")),
        RegexRule::dotAll(QStringLiteral("bold"), QStringLiteral("\\*\\*(.*?)\\*\\*"),
                          QStringLiteral("<strong>$1</strong>")),
        RegexRule::regex(QStringLiteral("subscript"), QStringLiteral("\\~\\~(.*?)\\~\\~"),
                         QStringLiteral("<sub>$1</sub>")),
        RegexRule::dotAll(QStringLiteral("inverseRegular"), QStringLiteral("\\+\\+(.*?)\\+\\+"),
                          QStringLiteral("<em>$1</em>")),
        RegexRule::regex(QStringLiteral("horizontalLine"), QStringLiteral("\\-{3,}"),
                         QStringLiteral("<hr") + HTML_close),
        RegexRule::dotAll(QStringLiteral("striked"), QStringLiteral("--(.*?)--"),
                          QStringLiteral("<del>$1</del>")),
        RegexRule::regex(QStringLiteral("super"), QStringLiteral("\\^\\^(.*?)\\^\\^"),
                         QStringLiteral("<sup>$1</sup>")),
        RegexRule::regex(QStringLiteral("mark"), QStringLiteral("\\?\\?(.*?)\\?\\?"),
                         QStringLiteral("<mark>$1</mark>")),
        RegexRule::literal(QStringLiteral("quoteStart"), QStringLiteral("+quote+"),
                           QStringLiteral("<blockquote>")),
        RegexRule::literal(QStringLiteral("quoteEnd"), QStringLiteral("+endquote+"),
                           QStringLiteral("</blockquote>")),
        RegexRule::literal(QStringLiteral("codeStart"), QStringLiteral("+code+"),
                           QStringLiteral("<pre><code>")),
        RegexRule::literal(QStringLiteral("codeEnd"), QStringLiteral("+endcode+"),
                           QStringLiteral("</code></pre>")),
        RegexRule::literal(QStringLiteral("spanStart"), QStringLiteral("+span+"),
                           QStringLiteral("<span>")),
        RegexRule::literal(QStringLiteral("spanEnd"), QStringLiteral("+endspan+"),
                           QStringLiteral("</span>")),
        RegexRule::literal(QStringLiteral("divStart"), QStringLiteral("+div+"),
                           QStringLiteral("<div>")),
        RegexRule::literal(QStringLiteral("divEnd"), QStringLiteral("+enddiv+"),
                           QStringLiteral("</div>")),
        RegexRule::literal(QStringLiteral("htmlComment"), QStringLiteral("+comment+"),
                           QStringLiteral("<!--")),
        RegexRule::literal(QStringLiteral("htmlCommentEnd"), QStringLiteral("+endcomment+"),
                           QStringLiteral("-->")),
        RegexRule::literal(QStringLiteral("paragraphStart"), QStringLiteral("+para+"),
                           QStringLiteral("<p>")),
        RegexRule::literal(QStringLiteral("paragraphEnd"), QStringLiteral("+endpara+"),
                           QStringLiteral("</p>")),
        RegexRule::regex(QStringLiteral("headline6"), QStringLiteral("(?m)^[#]{6,6} (.*?)$"),
                         QStringLiteral("<h6>$1</h6>")),
        RegexRule::regex(QStringLiteral("headline5"), QStringLiteral("(?m)^[#]{5,5} (.*?)$"),
                         QStringLiteral("<h5>$1</h5>")),
        RegexRule::regex(QStringLiteral("headline4"), QStringLiteral("(?m)^[#]{4,4} (.*?)$"),
                         QStringLiteral("<h4>$1</h4>")),
        RegexRule::regex(QStringLiteral("headline3"), QStringLiteral("(?m)^[#]{3,3} (.*?)$"),
                         QStringLiteral("<h3>$1</h3>")),
        RegexRule::regex(QStringLiteral("headline2"), QStringLiteral("(?m)^[#]{2,2} (.*?)$"),
                         QStringLiteral("<h2>$1</h2>")),
        RegexRule::regex(QStringLiteral("headline1"), QStringLiteral("(?m)^[#]{1,1} (.*?)$"),
                         QStringLiteral("<h1>$1</h1>")),
    };
}

QString ZephylConverter::transform()
{
    {
        const ConversionProfile::Step step(u"escapeCharacters");
        escapeCharacters();
    }
    {
        const ConversionProfile::Step step(u"commentedText");
        commentedText();
    }
    saveHTMLBlocksWithStart(QStringLiteral("\\+html\\+"), QStringLiteral("\\+endhtml\\+"),
                            QStringLiteral("+html+"), QStringLiteral("+endhtml+"));
    {
        const ConversionProfile::Step step(u"saveInlineHTML");
        saveInlineHTML();
    }
    {
        const ConversionProfile::Step step(u"saveURLsAndPaths");
        saveURLsAndPaths();
    }
    {
        const ConversionProfile::Step step(u"performHTMLEntities");
        performHTMLEntities();
    }
    {
        const ConversionProfile::Step step(u"performRuleTable");
        performRuleTable();
    }
    {
        const ConversionProfile::Step step(u"tableOfContents");
        tableOfContents();
    }
    {
        const ConversionProfile::Step step(u"quoteCodeTagTransform");
        quoteCodeTagTransform();
    }
    {
        const ConversionProfile::Step step(u"advancedReferences");
        advancedReferences();
    }
    {
        const ConversionProfile::Step step(u"tableTransform");
        tableTransform();
    }
    {
        const ConversionProfile::Step step(u"listTransform");
        listTransform();
    }
    {
        const ConversionProfile::Step step(u"definitionListTransform");
        definitionListTransform();
    }
    {
        const ConversionProfile::Step step(u"returnSavedPieces");
        returnSavedPieces();
    }
    {
        const ConversionProfile::Step step(u"makeParagraphs");
        makeParagraphs();
    }
    {
        const ConversionProfile::Step step(u"autoLineBreaks");
        autoLineBreaks();
    }
    {
        const ConversionProfile::Step step(u"returnSavedHTMLBlocks");
        returnSavedHTML();
    }
    {
        const ConversionProfile::Step step(u"resolveEscapedCharacters");
        resolveEscapedCharacters();
    }
    {
        const ConversionProfile::Step step(u"returnAnchorIds");
        returnAnchorIds();
    }
    return str;
}

// ---- protected pieces ---------------------------------------------------------------

// The row whose sequence or token stands at `at`, or null.
static const EscapeRow *escapeRowAt(QStringView text, qsizetype at, bool token)
{
    for (const EscapeRow &row : escapeTable) {
        const QStringView key(token ? row.token : row.sequence);
        if (text.sliced(at).startsWith(key))
            return &row;
    }
    return nullptr;
}

// One pass instead of one per row. The same as replacing row after row: the
// doubled backslash of the first row is paired off from the left either way, and
// every other sequence is a backslash and a character that is neither a backslash
// nor in a token, so no two of them overlap and no replacement makes a new one.
void ZephylConverter::escapeCharacters()
{
    const qsizetype first = str.indexOf(u'\\');
    if (first < 0)
        return;
    QString out;
    out.reserve(str.size() + str.size() / 8);
    out.append(QStringView(str).first(first));
    const QStringView text(str);
    for (qsizetype i = first; i < text.size();) {
        const EscapeRow *row = text.at(i) == u'\\' ? escapeRowAt(text, i, false) : nullptr;
        if (row) {
            out.append(QStringView(row->token));
            i += QStringView(row->sequence).size();
        } else {
            out.append(text.at(i));
            ++i;
        }
    }
    str = std::move(out);
}

// One pass instead of one per row, when no two tokens overlap ("%%02%%01%%"): then no
// replacement can make or break another token, and the order of the rows does not
// matter. Overlapping tokens keep the row order, which decides between them.
void ZephylConverter::resolveEscapedCharacters()
{
    const QStringView text(str);
    QList<std::pair<qsizetype, const EscapeRow *>> found;
    qsizetype lastEnd = 0;
    for (qsizetype i = TextSearch::findPair(text, u'%', u'%'); i >= 0;
         i = TextSearch::findPair(text, u'%', u'%', i + 1)) {
        const EscapeRow *row = escapeRowAt(text, i, true);
        if (!row)
            continue;
        if (i < lastEnd) {
            for (const EscapeRow &each : escapeTable)
                str.replace(QString::fromUtf16(each.token), QString::fromUtf16(each.character));
            return;
        }
        found.append({i, row});
        lastEnd = i + QStringView(row->token).size();
    }
    if (found.isEmpty())
        return;
    QString out;
    out.reserve(str.size());
    qsizetype copied = 0;
    for (const auto &[at, row] : found) {
        out.append(text.sliced(copied, at - copied));
        out.append(QStringView(row->character));
        copied = at + QStringView(row->token).size();
    }
    out.append(text.sliced(copied));
    str = std::move(out);
}

void ZephylConverter::commentedText()
{
    // Deleted where each was found: the same text standing earlier (a "$ 5" at
    // the end of an ordinary paragraph) is not a comment and must stay.
    QList<RangeReplacement> deletions;
    const QList<RegexMatch> matches =
        matchesForDotMatchedPattern(QStringLiteral("(?m)^[ ]*\\${1,}[ ]+(.*?)\\n\\n"));
    for (const RegexMatch &match : matches)
        deletions.append({match.range(0), QString()});
    replaceRangesInWorkingText(std::move(deletions));
}

// The matches of "@@(.*?)@@" ("." not matching line ends), found by hand: a list of
// regex matches, a token string and a table entry for each of the tens of thousands
// of pieces a run of "@" makes cost several times the scan, and in a process of its
// own every fresh page they take costs as much again. When no pair closes an opening
// on its line, no later opening on that line can be closed either: the search goes
// on after the line end.
void ZephylConverter::saveInlineHTML()
{
    const QStringView text(str);
    const auto isLineEnd = [](char16_t c) {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    // Calls found(start, end) for every match, left to right.
    const auto forEachMatch = [&](const auto &found) {
        for (qsizetype at = TextSearch::findPair(text, u'@', u'@'); at >= 0;) {
            qsizetype i = at + 2;
            while (i < text.size() && !isLineEnd(text[i].unicode()) &&
                   !(text[i] == u'@' && i + 1 < text.size() && text[i + 1] == u'@'))
                ++i;
            if (i < text.size() && text[i] == u'@') {
                found(at, i + 2);
                at = TextSearch::findPair(text, u'@', u'@', i + 2);
            } else {
                at = i < text.size() ? TextSearch::findPair(text, u'@', u'@', i + 1) : -1;
            }
        }
    };
    // Sized first, so that the text and the store are written once, in place.
    qsizetype matches = 0;
    qsizetype matchedSize = 0;
    forEachMatch([&](qsizetype start, qsizetype end) {
        ++matches;
        matchedSize += end - start;
    });
    ConversionBudget::progress(text.size());
    if (matches == 0)
        return;
    qsizetype tokensSize = 0;
    for (qsizetype number = 1; number <= matches; ++number)
        tokensSize += savedInlineHTML.tokenSize(number);
    savedInlineHTML.reserve(matches, matchedSize);
    QString out;
    out.reserve(text.size() - matchedSize + tokensSize);
    qsizetype copied = 0;
    QString &pieces = savedInlineHTML.pieceText();
    // Each piece is held back where it was found, whatever the same text earlier in
    // the note holds; the piece is the match without any of its "@@".
    forEachMatch([&](qsizetype start, qsizetype end) {
        ConversionBudget::checkpoint();
        for (qsizetype i = start; i < end;) {
            if (text[i] == u'@' && i + 1 < end && text[i + 1] == u'@') {
                i += 2;
                continue;
            }
            const qsizetype from = i;
            while (i < end && !(text[i] == u'@' && i + 1 < end && text[i + 1] == u'@'))
                ++i;
            pieces += text.sliced(from, i - from);
        }
        out += text.sliced(copied, start - copied);
        savedInlineHTML.appendToken(out, savedInlineHTML.endPiece());
        copied = end;
    });
    out += text.sliced(copied);
    str = std::move(out);
}

void ZephylConverter::saveURLsAndPaths()
{
    const auto nextToken = [this] { return savedTargets.token(savedTargets.nextNumber()); };
    // Every piece is replaced where it was found: the same text standing earlier (a
    // link target that also appears as plain text) keeps its place.
    using Recorded = QList<RangeReplacement>;
    const auto replaceRecorded = [this](Recorded recorded) {
        replaceRangesInWorkingText(std::move(recorded));
    };

    // Named-link targets: held back as they are, so that the rule table cannot
    // rewrite a path like docs/x__y__z.html.
    {
        Recorded recorded;
        for (const RegexMatch &match : matchesForPattern(QStringLiteral("\\[(.*?)::(.*?)\\]"))) {
            ConversionBudget::checkpoint();
            const QString whole = match.captured(0);
            const QString target = whole.mid(1, whole.indexOf(QLatin1String("::")) - 1);
            // A target that would run a script is left to the rule table, which
            // makes no link of it.
            if (target.isEmpty() || target.startsWith(u'^') || target.startsWith(u'[') ||
                AttributeText::isScriptAddress(target))
                continue;
            const QString token = nextToken();
            savedTargets.add(target);
            recorded.append({TextRange{match.range(0).location + 1, target.size()}, token});
        }
        replaceRecorded(recorded);
    }

    // (alternative text)[source]
    {
        Recorded recorded;
        for (const RegexMatch &match : matchesForPattern(QStringLiteral("\\(.*?\\)\\[(.*?)\\]"))) {
            ConversionBudget::checkpoint();
            const QString whole = match.captured(0);
            const QStringList parts = whole.mid(1, whole.size() - 2).split(QStringLiteral(")["));
            const QString alt = parts.value(0);
            const QString source = parts.value(1);
            if (AttributeText::isScriptAddress(source))
                continue;
            const QString token = nextToken();
            savedTargets.add(
                QStringLiteral("<img src=\"%1\" alt=\"%2\" title=\"%3\"").arg(source, alt, alt) +
                HTML_close);
            recorded.append({match.range(0), token});
        }
        replaceRecorded(recorded);
    }

    // Bare media paths and web addresses. The path patterns are matched by the
    // linear scanner (their regular expressions backtrack for seconds on a run of
    // full stops).
    const auto savePaths = [&](const QList<TextRange> &ranges, const auto &html) {
        Recorded recorded;
        for (const TextRange &range : ranges) {
            ConversionBudget::checkpoint();
            const QString path = str.mid(range.location, range.length);
            if (AttributeText::isScriptAddress(path))
                continue;
            const QString token = nextToken();
            savedTargets.add(html(path));
            recorded.append({range, token});
        }
        replaceRecorded(recorded);
    };
    savePaths(ZephylScanner::mediaPaths(
                  str, {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif")}),
              [this](const QString &path) {
                  return QStringLiteral("<img src=\"%1\"").arg(path) + HTML_close;
              });
    savePaths(ZephylScanner::mediaPaths(str, {QStringLiteral("mp4")}), [](const QString &path) {
        return QStringLiteral("<video src=\"%1\" type=\"video/mp4\" controls=\"controls\">Not "
                              "supported</video>")
            .arg(path);
    });
    savePaths(ZephylScanner::mediaPaths(str, {QStringLiteral("mp3")}), [](const QString &path) {
        return QStringLiteral("<audio src=\"%1\" type=\"audio/mp3\" controls=\"controls\">Not "
                              "supported</audio>")
            .arg(path);
    });
    QList<TextRange> urls;
    for (const RegexMatch &match : matchesForPattern(
             QStringLiteral("(?<!=\\\")(http[s]{0,1}:\\/\\/[a-zA-Z0-9-]*+\\.)(([a-zA-Z0-9-]+\\.)*"
                            "[a-zA-Z0-9-\\+\\.\\/\\_\\?\\%\\#\\&amp;\\=\\;\\~\\!\\(\\)]+)")))
        urls.append(match.range(0));
    savePaths(urls, [](const QString &url) {
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(url, url);
    });
}

void ZephylConverter::performHTMLEntities()
{
    // Attribute values, image paths, web addresses, rooted-link openings and the
    // "]->" of table files keep their quotes, ampersands and angle brackets.
    NumberedPieces saved(QStringLiteral("%%ENTITY-SAVE-"), QStringLiteral("%%"), 1);
    const auto protect = [&](const QList<TextRange> &ranges) {
        QList<RangeReplacement> recorded;
        for (const TextRange &range : ranges) {
            ConversionBudget::checkpoint();
            const QString token = saved.token(saved.nextNumber());
            saved.add(QStringView(str).sliced(range.location, range.length));
            recorded.append({range, token});
        }
        replaceRangesInWorkingText(std::move(recorded));
    };
    const auto regexRanges = [this](const QString &pattern) {
        QList<TextRange> ranges;
        for (const RegexMatch &match : matchesForPattern(pattern))
            ranges.append(match.range(0));
        return ranges;
    };

    protect(regexRanges(QStringLiteral("=\"(.*?)\"")));
    protect(ZephylScanner::alignedImagePaths(str));
    protect(ZephylScanner::imagePaths(str));
    protect(regexRanges(
        QStringLiteral("(?<!=\")(http[s]{0,1}:\\/\\/[a-zA-Z0-9-]*+\\.)(([a-zA-Z0-9-]+\\.)*"
                       "[a-zA-Z0-9-\\.\\/\\_\\?\\%\\#\\&\\=\\;\\~\\!\\(\\)]+)")));
    protect(regexRanges(QStringLiteral("\\[\\[(.*)::")));
    protect(regexRanges(QStringLiteral("\\[\\[(.*)\\]\\]")));
    protect(regexRanges(QStringLiteral("\\]->")));

    str = htmlentities(str);
    // A saved text may hold the token of an earlier pattern: it comes back in a
    // later sweep.
    NumberedRestore({&saved}, true).run(str);
}

// What putting back the base store would do if it held the inline pieces too: one
// sweep in which the first occurrence of each token, of either kind, gets its piece,
// and no piece put back is swept again. The inline tokens and the blocks' differ
// before their numbers, so at most one token can start at a place.
void ZephylConverter::returnSavedHTML()
{
    if (savedInlineHTML.count() == 0) {
        returnSavedHTMLBlocks();
        return;
    }
    if (str.isEmpty())
        return;
    QHash<QStringView, const QString *> blocks;
    blocks.reserve(htmlBlocksEscaped.size());
    std::vector<qsizetype> lengths; // longest first
    qsizetype bound = str.size() + savedInlineHTML.remainingSize();
    for (auto it = htmlBlocksEscaped.cbegin(); it != htmlBlocksEscaped.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        blocks.insert(QStringView(it.key()), &it.value());
        if (std::find(lengths.begin(), lengths.end(), it.key().size()) == lengths.end())
            lengths.push_back(it.key().size());
        bound += it.value().size();
    }
    std::sort(lengths.begin(), lengths.end(), std::greater<>());
    QSet<const QString *> usedBlocks;
    // The pieces stay in the store: the in-page link targets held back take them
    // again (returnAnchorIds).
    std::vector<bool> usedInline(std::size_t(savedInlineHTML.count()), false);

    const QStringView text(str);
    QString out;
    out.reserve(bound);
    qsizetype copied = 0;
    bool putBack = false;
    ConversionBudget::Meter meter;
    for (qsizetype i = TextSearch::find(text, u'%'); i >= 0;) {
        meter.add();
        std::optional<QStringView> piece;
        qsizetype number = -1;
        qsizetype size = savedInlineHTML.tokenAt(text, i, &number);
        if (size > 0 && number >= 0 && (piece = savedInlineHTML.piece(number))) {
            const std::size_t index = std::size_t(number - savedInlineHTML.firstNumber());
            if (usedInline[index])
                piece.reset();
            usedInline[index] = true;
        }
        for (std::size_t k = 0; !piece && k < lengths.size(); ++k) {
            if (i + lengths[k] > text.size())
                continue;
            const auto found = blocks.constFind(text.sliced(i, lengths[k]));
            if (found == blocks.cend() || usedBlocks.contains(found.value()))
                continue;
            usedBlocks.insert(found.value());
            piece = *found.value();
            size = lengths[k];
        }
        if (!piece) {
            i = TextSearch::find(text, u'%', i + 1);
            continue;
        }
        out += text.sliced(copied, i - copied);
        out += *piece;
        copied = i + size;
        putBack = true;
        i = copied < text.size() ? TextSearch::find(text, u'%', copied) : -1;
    }
    if (!putBack)
        return;
    out += text.sliced(copied);
    str = std::move(out);
}

void ZephylConverter::returnSavedPieces()
{
    NumberedRestore({&savedTargets, &savedTables, &savedLists, &savedDefinitionLists}, true)
        .run(str);
}

// ---- table of contents, keyword tags, references -----------------------------------

void ZephylConverter::tableOfContents()
{
    static const QString marker = QStringLiteral("+tableofcontents+");
    if (!str.contains(marker))
        return;
    const QList<RegexMatch> headings =
        matchesForPattern(QStringLiteral("(?m)^<h[1-6]{1,1}>(.*?)</h[1-6]{1,1}>$"));
    QStringList entries;
    QStringList lines;
    bool linesCanHoldAnchors = false;
    for (const RegexMatch &heading : headings) {
        ConversionBudget::checkpoint();
        const QString line = heading.captured(0);
        const qsizetype number = lines.size() + 1;
        const int level = line.at(2).digitValue();
        entries.append(tabs(level - 1) + QStringLiteral("* <a href=\"") + javaScriptHashStart +
                       QStringLiteral("toc_") + QString::number(number) + javaScriptHashEnd +
                       QStringLiteral("\">") + line.mid(4, line.size() - 9) +
                       QStringLiteral("</a>"));
        lines.append(line);
        linesCanHoldAnchors = linesCanHoldAnchors || line.contains(QLatin1String("<a name=\"toc_"));
    }
    const auto anchor = [](qsizetype number) {
        return QStringLiteral("<a name=\"toc_%1\"></a>").arg(number);
    };
    // Each anchor goes before the first occurrence of its heading's line, so two
    // headings with the same text both get their anchors before the first of them.
    if (linesCanHoldAnchors) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            replaceFirstOccurrenceOfString(str, lines.at(i), anchor(i + 1) + lines.at(i));
    } else {
        // A line begins with "<h" and ends with "</hN>", and an anchor holds neither:
        // an occurrence that meets an anchor would hold all of it, which no line does
        // here. So an anchor makes no occurrence, and breaks those it is written
        // inside of (a line holding another line's beginning): the first occurrence
        // each heading finds is the first of the text as it stands that holds no
        // place where an earlier anchor went in.
        const auto places = FirstOccurrenceReplacer::occurrences(str, lines);
        QHash<QString, size_t> next;
        std::set<qsizetype> written;
        QMap<qsizetype, QString> inserts;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto place = places.constFind(lines.at(i));
            if (place == places.cend())
                continue;
            size_t &index = next[lines.at(i)];
            const qsizetype length = lines.at(i).size();
            for (; index < place->size(); ++index) {
                const qsizetype start = place->at(index);
                const auto inside = written.upper_bound(start);
                if (inside == written.end() || *inside >= start + length)
                    break;
            }
            if (index == place->size())
                continue;
            written.insert(place->at(index));
            inserts[place->at(index)] += anchor(i + 1);
        }
        QList<RangeReplacement> writes;
        for (auto it = inserts.cbegin(); it != inserts.cend(); ++it)
            writes.append({TextRange{it.key(), 0}, it.value()});
        replaceRangesInWorkingText(std::move(writes));
    }
    replaceFirstOccurrenceOfString(str, marker, entries.join(u'\n'));
}

void ZephylConverter::quoteCodeTagTransform()
{
    // Each opener is written where it was found.
    const auto replaceOpeners = [this](QList<RangeReplacement> openers) {
        replaceRangesInWorkingText(std::move(openers));
    };

    QList<RangeReplacement> quotes;
    for (const RegexMatch &match : matchesForPattern(QStringLiteral("\\+quote(.*?)\\+[\\s]{0,}"))) {
        ConversionBudget::checkpoint();
        const QString fields = match.captured(1);
        const qsizetype bar = fields.indexOf(u'|');
        QString replacement;
        if (bar >= 0) {
            const QString attributes = fields.mid(bar + 1).trimmed();
            const QString beforeBar = fields.left(bar);
            const qsizetype colon = beforeBar.indexOf(u':');
            if (colon >= 0) {
                const QString legend = beforeBar.mid(colon + 1).trimmed();
                replacement =
                    QStringLiteral("<blockquote %1><legend>%2</legend>").arg(attributes, legend);
            } else {
                replacement = QStringLiteral("<blockquote %1>").arg(attributes);
            }
        } else if (const qsizetype colon = fields.indexOf(u':'); colon >= 0) {
            replacement = QStringLiteral("<blockquote><legend>%1</legend>")
                              .arg(fields.mid(colon + 1).trimmed());
        } else {
            continue;
        }
        quotes.append({match.range(0), replacement});
    }
    replaceOpeners(std::move(quotes));

    const std::pair<const char *, const char *> keywords[] = {
        {"span", "span"}, {"div", "div"}, {"para", "p"}, {"code", "code"}};
    for (const auto &[keyword, element] : keywords) {
        const QList<RegexMatch> matches =
            matchesForPattern(QStringLiteral("\\+%1(.*?)\\+[\\s]{0,}").arg(QLatin1String(keyword)));
        QList<RangeReplacement> openers;
        for (const RegexMatch &match : matches) {
            ConversionBudget::checkpoint();
            // Trimmed, so the line end after the opener stays in the text.
            const QString opener = match.captured(0).trimmed();
            const qsizetype bar = opener.indexOf(u'|');
            if (bar < 0)
                continue;
            const QString attributes = opener.mid(bar + 1, opener.size() - bar - 2);
            // "+endcode+" closes a preformatted block: the opener with attributes
            // opens one too, so that the two make a whole element.
            const QString prefix =
                qstrcmp(element, "code") == 0 ? QStringLiteral("<pre>") : QString();
            openers.append(
                {TextRange{match.range(0).location, opener.size()},
                 prefix + QStringLiteral("<%1 %2>").arg(QLatin1String(element), attributes)});
        }
        replaceOpeners(std::move(openers));
    }
}

void ZephylConverter::advancedReferences()
{
    // What "==(.*?)==", the dot matching line ends too, finds: from each "==" to the
    // next one after it, the search going on after that.
    QList<TextRange> references;
    for (qsizetype open = TextSearch::findPair(str, u'=', u'='); open >= 0;) {
        const qsizetype close = TextSearch::findPair(str, u'=', u'=', open + 2);
        if (close < 0)
            break;
        references.append({open, close + 2 - open});
        open = TextSearch::findPair(str, u'=', u'=', close + 2);
    }
    if (references.isEmpty()) {
        replaceFirstOccurrenceOfString(str, QStringLiteral("+showreferences+"), QString());
        return;
    }
    // Each reference becomes its mark where it stands, written straight into the
    // new text.
    // The texts of the references, for their list.
    const QString note = str;
    QString out;
    out.reserve(str.size() + references.size() * (120 + javaScriptHashStart.size()));
    qsizetype copied = 0;
    qsizetype number = 1;
    for (const TextRange &range : std::as_const(references)) {
        ConversionBudget::checkpoint();
        const QString n = QString::number(number++);
        out += QStringView(str).mid(copied, range.location - copied);
        out += QLatin1String("<sup id=\"cite_ref-");
        out += n;
        out += QLatin1String("\"><a href=\"");
        out += javaScriptHashStart;
        out += QLatin1String("cite_note-");
        out += n;
        out += javaScriptHashEnd;
        out += QLatin1String("\">[");
        out += n;
        out += QLatin1String("]</a></sup>");
        copied = range.end();
    }
    out += QStringView(str).mid(copied);
    str = std::move(out);
    // The list is written only where a note asks for it.
    static const QString listMark = QStringLiteral("+showreferences+");
    if (!str.contains(listMark))
        return;
    QString list = QStringLiteral("<ol class=\"references\">\n");
    number = 1;
    for (const TextRange &range : std::as_const(references)) {
        ConversionBudget::checkpoint();
        const QString text = note.mid(range.location + 2, range.length - 4);
        const QString n = QString::number(number++);
        list += QStringLiteral("<li id=\"cite_note-") + n + QStringLiteral("\"> <a href=\"") +
                javaScriptHashStart + QStringLiteral("cite_ref-") + n + javaScriptHashEnd +
                QStringLiteral("\">&#x2191;</a> <small>") + text +
                QStringLiteral("</small></li>\n");
    }
    list += QStringLiteral("</ol>\n");
    replaceFirstOccurrenceOfString(str, listMark, list);
}

// ---- tables --------------------------------------------------------------------------

void ZephylConverter::tableTransform()
{
    // The header part is "[^+]*" where the pattern of the format has a lazy "(.*?)":
    // the first "+" after "+table" is the only one a match can end its header
    // at, and the lazy form rescans the rest of the note for every later "+".
    const QList<RegexMatch> blocks =
        matchesForDotMatchedPattern(QStringLiteral("\\+table([^+]*)\\+(.*?)\\+endtable\\+"));
    QList<RangeReplacement> recorded;
    for (const RegexMatch &block : blocks) {
        ConversionBudget::checkpoint();
        const QString token = savedTables.token(savedTables.nextNumber());
        savedTables.add(tableFromBlock(block.captured(0)));
        recorded.append({block.range(0), token});
    }
    replaceRangesInWorkingText(std::move(recorded));
}

QString ZephylConverter::tableFromBlock(const QString &block) const
{
    const qsizetype headerEnd = block.indexOf(u'+', 2);
    const QString header = headerEnd > 7 ? block.mid(7, headerEnd - 7) : QString();
    QString body = block.mid(headerEnd + 1);
    body.remove(QStringLiteral("+endtable+"));
    body = body.trimmed();

    QString attributes;
    QString separatorSpec;
    const QStringList fields = header.split(u'|');
    if (fields.size() >= 2 && !fields.last().contains(u']')) {
        attributes = fields.last();
        const QString rest = fields.mid(0, fields.size() - 1).join(u'|');
        if (rest.startsWith(u'['))
            separatorSpec = rest;
    } else if (header.startsWith(u'[')) {
        separatorSpec = header;
    } else {
        attributes = header;
    }

    QString separator;
    if (separatorSpec.startsWith(u'[')) {
        static const QString fileMark = QStringLiteral("]->");
        const qsizetype arrow = separatorSpec.indexOf(fileMark);
        if (arrow >= 0) {
            QString path = separatorSpec.mid(arrow + fileMark.size());
            const qsizetype further = path.indexOf(fileMark);
            if (further >= 0)
                path.truncate(further);
            separator = separatorSpec.mid(1, arrow - 1);
            QString error;
            std::optional<QString> content = readTableFile(path, &error);
            if (!content) {
                Log::message(QStringLiteral("Read-Error: %1").arg(error));
                content = QStringLiteral("Couldn't load file named %1").arg(path);
            }
            body = body + u'\n' + *content + u'\n';
        } else if (separatorSpec.size() >= 2) {
            separator = separatorSpec.mid(1, separatorSpec.size() - 2);
        }
    }

    QStringList lines;
    if (!separator.isEmpty()) {
        for (const QString &sourceLine : body.split(u'\n')) {
            const QString line = sourceLine.trimmed();
            if (line.contains(QLatin1String("+tablehead")) ||
                line == QLatin1String("+endtablehead+")) {
                lines.append(line);
                continue;
            }
            lines.append(line.split(separator));
            lines.append(QStringLiteral(" "));
        }
    } else {
        lines = body.split(u'\n');
    }

    QString out = attributes.isEmpty() ? QStringLiteral("<table>\n")
                                       : QStringLiteral("<table %1>\n").arg(attributes);
    bool rowOpen = false;
    bool inHead = false;
    QString cellAttributes;
    const auto sectionAttributes = [](const QString &line) -> std::optional<QString> {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            return std::nullopt;
        const qsizetype further = line.indexOf(u'|', bar + 1);
        return line.mid(bar + 1, further < 0 ? -1 : further - bar - 1);
    };
    for (const QString &sourceLine : std::as_const(lines)) {
        const QString line = sourceLine.trimmed();
        if (line.isEmpty()) {
            if (rowOpen)
                out += QStringLiteral("\t</tr>\n");
            rowOpen = false;
        } else if (line.startsWith(QLatin1String("+caption:"))) {
            const QString caption = line.size() > 10 ? line.mid(9, line.size() - 10) : QString();
            out += QStringLiteral("\t<caption>%1</caption>\n").arg(caption);
        } else if (line.startsWith(QLatin1String("+tablehead"))) {
            const auto sectionAttrs = sectionAttributes(line);
            out += sectionAttrs ? QStringLiteral("\t<thead %1>\n").arg(*sectionAttrs)
                                : QStringLiteral("\t<thead>\n");
            inHead = true;
            rowOpen = false;
        } else if (line.startsWith(QLatin1String("+endtablehead+"))) {
            out += QStringLiteral("\t</thead>\n");
            inHead = false;
            rowOpen = false;
        } else if (line.startsWith(QLatin1String("+tablefoot"))) {
            const auto sectionAttrs = sectionAttributes(line);
            out += sectionAttrs ? QStringLiteral("\t<tfoot %1>\n").arg(*sectionAttrs)
                                : QStringLiteral("\t<tfoot>\n");
            rowOpen = false;
        } else if (line.startsWith(QLatin1String("+endtablefoot+"))) {
            out += QStringLiteral("\t</tfoot>\n");
            rowOpen = false;
        } else if (line.contains(QLatin1String("=\"")) &&
                   !line.contains(QLatin1String("href=\"")) &&
                   !line.contains(QLatin1String("src=\""))) {
            cellAttributes = u' ' + sourceLine;
        } else {
            QString text = line;
            QString element = inHead ? QStringLiteral("th") : QStringLiteral("td");
            if (text.startsWith(QLatin1String("!!"))) {
                text.remove(0, 2);
                element = QStringLiteral("th");
            }
            if (!inHead && !rowOpen) {
                out += QStringLiteral("\t<tr>\n");
                rowOpen = true;
            }
            out += QStringLiteral("\t\t<") + element + cellAttributes + u'>' + text +
                   QStringLiteral("</") + element + QStringLiteral(">\n");
            cellAttributes.clear();
        }
    }
    out += QStringLiteral("</table>\n");
    return out;
}

// ---- lists ---------------------------------------------------------------------------

void ZephylConverter::listTransform()
{
    // Each block is replaced where it was found: the same text standing earlier
    // (a paragraph that ends in "- milk") must not receive the list.
    const QList<TextRange> blocks = ZephylScanner::listBlocks(str);
    QList<RangeReplacement> replacements;
    replacements.reserve(blocks.size());
    // Room for the lists at once (a list is about twice its block); more only if
    // they outgrow it.
    qsizetype listsSize = 0;
    for (const TextRange &range : blocks)
        listsSize += 2 * range.length + 32;
    savedLists.reserve(blocks.size(), listsSize);
    for (const TextRange &range : blocks) {
        ConversionBudget::checkpoint();
        // The token keeps the paragraph break the block ended with.
        const QString token = savedLists.token(savedLists.nextNumber(), u"\n\n");
        savedLists.add(listFromBlock(str.mid(range.location, range.length)));
        replacements.append({range, token});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

QString ZephylConverter::listFromBlock(const QString &block) const
{
    const QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QStringLiteral("\n");

    struct OpenList
    {
        qsizetype depth; // the depth of the items it holds
        QString closing;
    };
    std::vector<OpenList> stack;
    qsizetype currentDepth = std::max<qsizetype>(lines.first().count(u'\t') - 1, 0);
    bool opened = false;
    qsizetype items = 0;
    QString outerClosing;
    QString out;
    out.reserve(block.size() + 32);

    for (const QString &sourceLine : lines) {
        QString line = trimRight(sourceLine);
        const qsizetype depth = line.count(u'\t');
        line.remove(u'\t');
        if (line.isEmpty())
            continue;

        bool numbered = false;
        QStringView text;
        if (line.at(0).isDigit() && line.contains(QLatin1String(". "))) {
            numbered = true;
            text = QStringView(line).mid(line.indexOf(u'.') + 2);
        } else if (line.at(0) == u'*' || line.at(0) == u'+' || line.at(0) == u'-') {
            if (line.size() <= 2)
                continue;
            text = QStringView(line).mid(2);
        } else {
            out += QStringLiteral("<br") + HTML_close + line;
            continue;
        }

        ++items;
        if (!opened) {
            opened = true;
            out += QLatin1String(numbered ? "<ol>" : "<ul>");
            out += QLatin1String("\n\t<li>");
            out += text;
            outerClosing = numbered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
            continue;
        }
        if (depth == currentDepth) {
            out += QLatin1String("</li>\n");
            out += tabs(currentDepth);
            out += QLatin1String("<li>");
            out += text;
        } else if (depth > currentDepth) {
            if (numbered) {
                out += u'\n' + tabs(currentDepth) + QStringLiteral("<ol>\n");
                stack.push_back({depth, tabs(currentDepth) + QStringLiteral("</ol></li>")});
            } else {
                out += u'\n' + tabs(currentDepth + 1) + QStringLiteral("<ul>\n");
                stack.push_back({depth, tabs(currentDepth + 1) + QStringLiteral("</ul>\n</li>")});
            }
            out += tabs(currentDepth + 1);
            out += QLatin1String("<li>");
            out += text;
            currentDepth = depth;
        } else {
            // Only the lists whose items stand deeper than this item close: after
            // a jump of two levels one nested list is open, not two.
            if (!stack.empty()) {
                bool closedAny = false;
                while (!stack.empty() && stack.back().depth > depth) {
                    out += QStringLiteral("</li>\n") + stack.back().closing;
                    stack.pop_back();
                    closedAny = true;
                }
                out += closedAny ? QStringLiteral("\n") : QStringLiteral("</li>\n");
            }
            out += tabs(depth);
            out += QLatin1String("<li>");
            out += text;
            currentDepth = depth;
        }
    }

    if (items > 0)
        out += QStringLiteral("</li>\n");
    while (!stack.empty()) {
        out += stack.back().closing + u'\n';
        stack.pop_back();
    }
    out += outerClosing + u'\n';
    return out;
}

void ZephylConverter::definitionListTransform()
{
    const QList<TextRange> blocks = ZephylScanner::definitionBlocks(str);
    QList<RangeReplacement> replacements;
    replacements.reserve(blocks.size());
    savedDefinitionLists.reserve(blocks.size());
    for (const TextRange &range : blocks) {
        ConversionBudget::checkpoint();
        const QString token =
            savedDefinitionLists.token(savedDefinitionLists.nextNumber(), u"\n\n");
        savedDefinitionLists.add(definitionListFromBlock(str.mid(range.location, range.length)));
        replacements.append({range, token});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

QString ZephylConverter::definitionListFromBlock(const QString &block) const
{
    // Views and appends only: a note of short blocks has tens of thousands of them.
    const QString trimmedBlock = trimBlanks(block);
    const QList<QStringView> entries = QStringView(trimmedBlock).split(u"::");
    const QString lineBreak = QStringLiteral("<br") + HTML_close;
    QString out;
    out.reserve(trimmedBlock.size() + 32);
    out += QLatin1String("<dl>\n");
    for (qsizetype e = 1; e < entries.size(); ++e) {
        const QList<QStringView> fields = entries.at(e).split(u':');
        out += QLatin1String("\t<dt>");
        out += fields.first().trimmed();
        out += QLatin1String("</dt>\n");
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QStringView definition = fields.at(i).trimmed();
            out += QLatin1String("\t<dd>");
            if (definition.contains(u'\n'))
                out += definition.toString().replace(u'\n', lineBreak);
            else
                out += definition;
            out += QLatin1String("</dd>\n");
        }
    }
    out += QLatin1String("</dl>");
    return out;
}

// ---- paragraphs and line breaks ------------------------------------------------------

namespace {

// Whether any of the marks stands in the text. A mark that begins with "<" is looked
// for at each "<" only, and one that ends with ">" at each ">": one walk over those
// characters instead of a search of the whole text per mark.
bool containsAnyMark(QStringView text, const QStringList &marks)
{
    bool opening = false;
    bool closing = false;
    for (const QString &mark : marks) {
        if (mark.front() == u'<')
            opening = true;
        else if (mark.back() == u'>')
            closing = true;
        else if (text.contains(mark))
            return true;
    }
    ConversionBudget::Meter meter;
    if (opening) {
        for (qsizetype i = TextSearch::find(text, u'<'); i >= 0;
             i = TextSearch::find(text, u'<', i + 1)) {
            meter.add();
            const QStringView rest = text.sliced(i);
            for (const QString &mark : marks) {
                // The second character first: most "<" begin none of the marks.
                if (mark.front() == u'<' && rest.size() >= mark.size() &&
                    (mark.size() < 2 || rest[1] == mark[1]) && rest.startsWith(mark))
                    return true;
            }
        }
    }
    if (closing) {
        for (qsizetype i = TextSearch::find(text, u'>'); i >= 0;
             i = TextSearch::find(text, u'>', i + 1)) {
            meter.add();
            const QStringView upTo = text.first(i + 1);
            for (const QString &mark : marks) {
                if (mark.front() != u'<' && mark.back() == u'>' && upTo.size() >= mark.size() &&
                    (mark.size() < 2 || upTo[upTo.size() - 2] == mark[mark.size() - 2]) &&
                    upTo.endsWith(mark))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

void ZephylConverter::makeParagraphs()
{
    static const QStringList marks{
        QStringLiteral("<h"),     QStringLiteral("<ol>"),  QStringLiteral("<ul>"),
        QStringLiteral("</ol>"),  QStringLiteral("</ul>"), QStringLiteral("<li>"),
        QStringLiteral("<table"), QStringLiteral("<p"),    QStringLiteral("<code"),
        QStringLiteral("</code"), QStringLiteral("<!--"),  QStringLiteral("-->")};
    // What splitting at every "\n\n" and joining again gives, written in one pass.
    const QStringView text(str);
    const auto nextSeparator = [&text](qsizetype from) {
        qsizetype at = TextSearch::find(text, u'\n', from);
        while (at >= 0 && (at + 1 >= text.size() || text[at + 1] != u'\n'))
            at = TextSearch::find(text, u'\n', at + 1);
        return at;
    };
    // Each paragraph ends at two line ends: "<p></p>" for every such pair and the
    // last paragraph is the most the text can grow by. A guess that falls short
    // doubles the text into a block fresh from the system on a large note.
    QString out;
    out.reserve(str.size() + (TextSearch::count(str, u'\n') / 2 + 1) * 7);
    ConversionBudget::progress(str.size());
    for (qsizetype from = 0;;) {
        const qsizetype separator = nextSeparator(from);
        const QStringView block =
            separator < 0 ? text.sliced(from) : text.sliced(from, separator - from);
        const bool blank =
            std::all_of(block.cbegin(), block.cend(), [](QChar c) { return c.isSpace(); });
        if (!blank && !containsAnyMark(block, marks)) {
            out += QLatin1String("<p>");
            out += block;
            out += QLatin1String("</p>");
        } else {
            out += block;
        }
        ConversionBudget::progress(block.size() + 2);
        if (separator < 0)
            break;
        out += QLatin1String("\n\n");
        from = separator + 2;
    }
    str = std::move(out);
}

namespace {

// What autoLineBreaks() asks of a line, found in one walk over its "<" and ">".
struct LineTags
{
    bool tableStart = false; // "<table"
    bool tableEnd = false;   // "</table>"
    bool codeStart = false;  // "<pre><code>" or "<pre><code "
    bool codeEnd = false;    // "</code></pre>"
    // "<h", "ol>", "ul>", "<ol", "<ul", "li>", "</p>", "<!--", "-->"
    bool blockMark = false;
    bool dTag = false;   // "<d", in any case
    bool delTag = false; // "<del", in any case

    explicit LineTags(QStringView line)
    {
        ConversionBudget::Meter meter;
        for (qsizetype i = TextSearch::find(line, u'<'); i >= 0;
             i = TextSearch::find(line, u'<', i + 1)) {
            meter.add();
            const QStringView rest = line.sliced(i);
            if (rest.size() < 2)
                break;
            // Sorted by the character after the "<": most tags begin none of these.
            switch (rest[1].unicode()) {
            case 't':
                tableStart = tableStart || rest.startsWith(u"<table");
                break;
            case '/':
                tableEnd = tableEnd || rest.startsWith(u"</table>");
                codeEnd = codeEnd || rest.startsWith(u"</code></pre>");
                blockMark = blockMark || rest.startsWith(u"</p>");
                break;
            case 'p':
                codeStart =
                    codeStart || rest.startsWith(u"<pre><code>") || rest.startsWith(u"<pre><code ");
                break;
            case 'h':
                blockMark = true;
                break;
            case 'o':
            case 'u':
                blockMark = blockMark || rest.startsWith(u"<ol") || rest.startsWith(u"<ul");
                break;
            case '!':
                blockMark = blockMark || rest.startsWith(u"<!--");
                break;
            default:
                break;
            }
            dTag = dTag || rest.sliced(1).startsWith(u'd', Qt::CaseInsensitive);
            delTag = delTag || (dTag && rest.sliced(1).startsWith(u"del", Qt::CaseInsensitive));
        }
        for (qsizetype i = TextSearch::find(line, u'>'); !blockMark && i >= 0;
             i = TextSearch::find(line, u'>', i + 1)) {
            meter.add();
            if (i < 2)
                continue;
            const QStringView upTo = line.first(i + 1);
            switch (upTo[i - 1].unicode()) {
            case 'l':
            case 'i':
                blockMark = upTo.endsWith(u"ol>") || upTo.endsWith(u"ul>") || upTo.endsWith(u"li>");
                break;
            case '-':
                blockMark = upTo.endsWith(u"-->");
                break;
            default:
                break;
            }
        }
    }
};

} // namespace

void ZephylConverter::autoLineBreaks()
{
    // What trimming, splitting into lines and joining again gives, in one pass.
    const QString lineBreak = QStringLiteral("<br") + HTML_close;
    const QStringView all = QStringView(str).trimmed();
    // A break after every line at most (see makeParagraphs for why not a guess).
    QString out;
    out.reserve(all.size() + (TextSearch::count(all, u'\n') + 1) * lineBreak.size());
    bool inTable = false;
    bool inCode = false;
    for (qsizetype from = 0;;) {
        const qsizetype lineEnd = TextSearch::find(all, u'\n', from);
        const QStringView line = lineEnd < 0 ? all.sliced(from) : all.sliced(from, lineEnd - from);
        out += line;
        const LineTags tags(line);
        if (tags.tableStart) {
            inTable = true;
        } else if (tags.tableEnd) {
            inTable = false;
        } else if (tags.codeStart) {
            inCode = true;
        } else if (tags.codeEnd) {
            inCode = false;
        } else if (tags.blockMark) {
        } else if (tags.dTag && !tags.delTag) {
        } else if (!std::all_of(line.cbegin(), line.cend(), isBlank) && !inTable && !inCode) {
            out += lineBreak;
        }
        ConversionBudget::progress(line.size() + 1);
        if (lineEnd < 0)
            break;
        out += u'\n';
        from = lineEnd + 1;
    }
    str = std::move(out);
}

// ---- script-form anchors -------------------------------------------------------------

void ZephylConverter::performRuleTable()
{
    if (!useScriptAnchors) {
        simpleTransform();
        return;
    }
    constexpr qsizetype footNoteOriginRow = 3;
    for (qsizetype row = 0; row < regexes.size(); ++row) {
        applyRule(str, regexes.at(row));
        if (row == footNoteOriginRow)
            holdBackAnchorIds();
    }
}

void ZephylConverter::holdBackAnchorIds()
{
    // The target of an in-page link is note text inside a JavaScript string inside
    // an attribute. Taken out of the text the moment its link is written, escaped
    // for that string and put back last, no later rule or pass can add a quote to
    // it or move one of its ends away.
    QString out;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = str.indexOf(anchorIdOpen, at);
        if (open < 0)
            break;
        const qsizetype close = str.indexOf(anchorIdClose, open + anchorIdOpen.size());
        if (close < 0)
            break;
        out += QStringView(str).mid(at, open - at);
        out += anchorIdOpen + QString::number(anchorIds.size()) + anchorIdClose;
        ConversionBudget::progress(close - at);
        anchorIds.append(str.mid(open + anchorIdOpen.size(), close - open - anchorIdOpen.size()));
        at = close + anchorIdClose.size();
    }
    if (at == 0)
        return;
    out += QStringView(str).mid(at);
    str = out;
}

void ZephylConverter::returnAnchorIds()
{
    if (anchorIds.isEmpty())
        return;
    // The raw and the inline HTML in one store, made when a target first needs it.
    PlaceholderStore allHTML;
    QString out;
    qsizetype at = 0;
    for (qsizetype open = str.indexOf(anchorIdOpen); open >= 0;
         open = str.indexOf(anchorIdOpen, at)) {
        const qsizetype digits = open + anchorIdOpen.size();
        const qsizetype close = str.indexOf(anchorIdClose, digits);
        bool ok = false;
        const qsizetype index =
            close < 0 ? -1 : QStringView(str).mid(digits, close - digits).toLongLong(&ok);
        out += QStringView(str).mid(at, open - at);
        if (ok && index >= 0 && index < anchorIds.size()) {
            // What the id held back gets what the text got: the pieces, the raw
            // and inline HTML, the escaped characters; then the escaping.
            QString id = anchorIds.at(index);
            if (id.contains(u'%')) { // every token starts with one
                // Each piece still held once more, the stores left as they are.
                NumberedRestore({&savedTargets, &savedTables, &savedLists, &savedDefinitionLists},
                                false)
                    .run(id);
                if (allHTML.isEmpty()) {
                    allHTML = htmlBlocksEscaped;
                    for (qsizetype n = savedInlineHTML.firstNumber();
                         n < savedInlineHTML.nextNumber(); ++n)
                        allHTML.insert(savedInlineHTML.token(n),
                                       savedInlineHTML.piece(n)->toString());
                }
                PlaceholderStore blocks = allHTML;
                putBackAll(id, blocks);
                for (const EscapeRow &row : escapeTable)
                    id.replace(QString::fromUtf16(row.token), QString::fromUtf16(row.character));
            }
            out += scriptStringContent(id);
            at = close + anchorIdClose.size();
        } else {
            at = digits; // a mark without its id: dropped
        }
        ConversionBudget::progress(at - open);
    }
    out += QStringView(str).mid(at);
    str = out;
}
