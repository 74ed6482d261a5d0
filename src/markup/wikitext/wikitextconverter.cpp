#include "markup/wikitext/wikitextconverter.h"

#include "markup/attributetext.h"
#include "markup/conversionbudget.h"
#include "markup/conversionprofile.h"
#include "markup/inpageanchorform.h"
#include "markup/nestedlistbuilder.h"
#include "platform/regex.h"

#include <QStringList>

namespace {

bool isNewline(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x000B) || c == QChar(0x000C) ||
           c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029);
}

// How many line feeds the text ends in, up to two.
qsizetype endsWithLineFeeds(const QString &text)
{
    qsizetype count = 0;
    while (count < 2 && count < text.size() && text.at(text.size() - 1 - count) == u'\n')
        ++count;
    return count;
}

QString trimBlanksAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// `text` without its last character; empty stays empty.
QString withoutLast(const QString &text)
{
    return text.left(std::max<qsizetype>(0, text.size() - 1));
}

QString anchor(const QString &target, const QString &altAndTitle, const QString &linkText)
{
    return QStringLiteral("<a href=\"") + target + QStringLiteral("\" alt=\"") + altAndTitle +
           QStringLiteral("\" title=\"") + altAndTitle + QStringLiteral("\">") + linkText +
           QStringLiteral("</a>");
}

bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Whether one of the marks, each beginning with "<", stands in the text: one walk
// over the "<" of the text rather than a search of all of it per mark (a line of
// thirty thousand links is megabytes long).
bool startsAnyMarkAtAngle(QStringView text, const QStringList &marks)
{
    ConversionBudget::Meter meter;
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        meter.add();
        const QStringView rest = text.sliced(i);
        for (const QString &mark : marks) {
            // The second character first: most "<" begin none of the marks.
            if (rest.size() >= mark.size() && (mark.size() < 2 || rest[1] == mark[1]) &&
                rest.startsWith(mark))
                return true;
        }
    }
    return false;
}

// What autoLineBreaks() asks of a line, found in one walk over its "<" and ">".
struct LineTags
{
    bool tableStart = false; // "<table"
    bool tableEnd = false;   // "</table>"
    // "<h", "ol>", "ul>", "<ol", "<ul", "li>", "</p>"
    bool unbroken = false;
    bool dTag = false;   // "<d", in any case
    bool delTag = false; // "<del", in any case

    explicit LineTags(QStringView line)
    {
        ConversionBudget::Meter meter;
        for (qsizetype i = line.indexOf(u'<'); i >= 0; i = line.indexOf(u'<', i + 1)) {
            meter.add();
            const QStringView rest = line.sliced(i);
            if (rest.size() < 2)
                break;
            // Sorted by the character after the "<": most tags begin none of these.
            const char16_t second = rest[1].unicode();
            switch (second) {
            case 't':
                tableStart = tableStart || rest.startsWith(u"<table");
                break;
            case '/':
                tableEnd = tableEnd || rest.startsWith(u"</table>");
                unbroken = unbroken || rest.startsWith(u"</p>");
                break;
            case 'h':
                unbroken = true;
                break;
            case 'o':
            case 'u':
                unbroken = unbroken || rest.startsWith(u"<ol") || rest.startsWith(u"<ul");
                break;
            default:
                break;
            }
            // Case-insensitive: left to Qt's folding for all but plain ASCII.
            if (second == u'd' || second == u'D' || second >= 0x80) {
                const QStringView afterAngle = rest.sliced(1);
                dTag = dTag || afterAngle.startsWith(u"d", Qt::CaseInsensitive);
                delTag = delTag || afterAngle.startsWith(u"del", Qt::CaseInsensitive);
            }
        }
        for (qsizetype i = line.indexOf(u'>'); !unbroken && i >= 0; i = line.indexOf(u'>', i + 1)) {
            meter.add();
            const QStringView upTo = line.first(i + 1);
            unbroken = upTo.endsWith(u"ol>") || upTo.endsWith(u"ul>") || upTo.endsWith(u"li>");
        }
    }
};

} // namespace

WikitextConverter::WikitextConverter(const QString &text, const QString &langCode,
                                     bool scriptLinksOn)
{
    setHTML5orXHTML();
    setLangCode_ = langCode;
    useScriptAnchors_ = scriptLinksOn;
    const InPageAnchorForm form = InPageAnchorForm::forScriptMode(scriptLinksOn);
    javaScriptHashStart_ = form.start;
    javaScriptHashEnd_ = form.end;
    initWithString(text, regexWikiText());
}

QString WikitextConverter::convert(const QString &text, const QString &langCode, bool scriptLinksOn)
{
    WikitextConverter converter(text, langCode, scriptLinksOn);
    return converter.transform();
}

QString WikitextConverter::transform()
{
    {
        const ConversionProfile::Step step(u"saveNowikiBlocks");
        saveNowikiBlocks();
    }
    {
        const ConversionProfile::Step step(u"performInternalLinks");
        performInternalLinks();
    }
    {
        const ConversionProfile::Step step(u"simpleTransform");
        simpleTransform();
    }
    {
        const ConversionProfile::Step step(u"performLists");
        performLists();
    }
    {
        const ConversionProfile::Step step(u"performReferences");
        performReferences();
    }
    {
        const ConversionProfile::Step step(u"performTables");
        performTables();
    }
    {
        const ConversionProfile::Step step(u"infoboxFormatting");
        infoboxFormatting();
    }
    {
        const ConversionProfile::Step step(u"performDefinitionBlock");
        performDefinitionBlock();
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
        returnSavedHTMLBlocks();
    }
    return str;
}

RegexRules WikitextConverter::regexWikiText() const
{
    RegexRules rules;
    // The target runs to the first blank and the text to the first "]" after it: when
    // no "]" follows the first blank on the line, none follows a later one. Written so,
    // the row does not try every blank of a line holding a "[" and no "]" against
    // every later character, which is cubic on a long line.
    const QString lineEnds = QStringLiteral("\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}");
    rules.append(RegexRule::regex(
        QStringLiteral("hyperlinkNamed"),
        QStringLiteral("\\[([^ %1]*+) ([^\\]%1]*+)\\]").arg(lineEnds),
        QStringLiteral("<a href=\\\"$1\\\" alt=\\\"$2\\\" title=\\\"$2\\\">$2</a>")));
    rules.append(RegexRule::regex(
        QStringLiteral("hyperlinkUnNamed"), QStringLiteral("\\[(.*?)\\]"),
        QStringLiteral("<a href=\\\"$1\\\" alt=\\\"$1\\\" title=\\\"$1\\\">$1</a>")));
    rules.append(RegexRule::regex(
        QStringLiteral("hyperlinkUnNamedBadStyle"),
        QStringLiteral("(?<!=\\\")(http[s]{0,1}:\\/\\/[a-zA-Z0-9-]*+\\.)(([a-zA-Z0-9-]+\\.)*"
                       "[a-zA-Z0-9-\\.\\/\\_\\?\\%\\#\\&amp;\\=\\;\\~\\!\\(\\)]+)"),
        QStringLiteral("<a href=\\\"$1$2\\\">$1$2</a>")));
    rules.append(RegexRule::regex(QStringLiteral("boldItalic"),
                                  QStringLiteral("\\'\\'\\'\\'\\'(.*?)\\'\\'\\'\\'\\'"),
                                  QStringLiteral("<strong><em>$1</em></strong>")));
    rules.append(RegexRule::regex(QStringLiteral("bold"), QStringLiteral("\\'\\'\\'(.*?)\\'\\'\\'"),
                                  QStringLiteral("<strong>$1</strong>")));
    rules.append(RegexRule::regex(QStringLiteral("inverseRegular"),
                                  QStringLiteral("\\'\\'(.*?)\\'\\'"),
                                  QStringLiteral("<em>$1</em>")));
    rules.append(RegexRule::regex(QStringLiteral("horizontalLine"), QStringLiteral("\\-{4,}"),
                                  QStringLiteral("<hr") + Regex::escapedTemplate(HTML_close)));
    // Longer runs of "=" first, or the two-sign row would take a line with three.
    for (int level = 5; level >= 1; --level) {
        rules.append(
            RegexRule::regex(QStringLiteral("headline%1").arg(level),
                             QStringLiteral("(?m)^[=]{%1,%1}(.*?)[=]{%1,%1}$").arg(level + 1),
                             QStringLiteral("<h%1>$1</h%1>").arg(level)));
    }
    return rules;
}

QString WikitextConverter::articleURL(const QString &pageName) const
{
    return QStringLiteral("https://") + setLangCode_ + QStringLiteral(".") +
           QLatin1String(encyclopaediaHost) + QStringLiteral("/wiki/") + pageName;
}

QString WikitextConverter::entryURL(const QString &entryName) const
{
    return QStringLiteral("https://") + setLangCode_ + QStringLiteral(".") +
           QLatin1String(dictionaryHost) + QStringLiteral("/wiki/") + entryName;
}

void WikitextConverter::saveNowikiBlocks()
{
    saveHTMLBlocksWithStart(QStringLiteral("<nowiki>"), QStringLiteral("</nowiki>"),
                            QStringLiteral("<nowiki>"), QStringLiteral("</nowiki>"));
}

// ---- internal links ----------------------------------------------------------------------

QString WikitextConverter::internalLinkHTML(const QString &linkText) const
{
    const QStringList halves = linkText.split(QStringLiteral("]]"));
    const QString trail = halves.value(1);
    const QString inner = halves.value(0).mid(2);

    const auto pageLink = [&]() {
        const QStringList parts = inner.split(u'|');
        const QString pageName = QString(parts.value(0)).replace(u' ', u'_');
        const QString display = parts.size() >= 2 ? parts.at(1) : parts.value(0);
        if (inner.startsWith(u'#'))
            return anchor(QStringLiteral("/") + pageName, display, display + trail);
        return anchor(articleURL(pageName), display, display + trail);
    };

    if (inner.contains(QStringLiteral("Wiktionary"))) {
        // "Wiktionary:" is eleven characters; a shorter first part ("[[Wiktionary]]")
        // names no entry and links to the dictionary's front page.
        const QString entryName = inner.split(u'|').value(0).mid(11).replace(u' ', u'_');
        const QStringList word = inner.split(u':').last().split(u'|');
        QString shown;
        if (word.size() == 1)
            shown = inner;
        else if (!word.last().trimmed().isEmpty())
            shown = word.at(1);
        else
            shown = withoutLast(inner.mid(11));
        return anchor(entryURL(entryName), word.value(0), shown);
    }

    if (inner.contains(QStringLiteral("Category"))) {
        QStringList parts = inner.split(u':');
        if (!parts.first().trimmed().isEmpty()) {
            // An assignment to a category shows as plain text.
            return QString(linkText).replace(u'[', u' ').replace(u']', u' ');
        }
        parts.removeFirst();
        const QString joined = parts.join(u':');
        const QString urlPart = QString(joined).replace(u' ', u'_');
        const QStringList words = parts.value(parts.size() - 1).split(u'|');
        if (words.size() == 1)
            return anchor(articleURL(urlPart), joined, joined);
        if (words.last().trimmed().isEmpty())
            return anchor(articleURL(withoutLast(urlPart)), withoutLast(urlPart), words.value(0));
        // With its own text after the "|", the category page is what stands before it.
        const QString page = urlPart.left(urlPart.indexOf(u'|'));
        return anchor(articleURL(page), joined.left(joined.indexOf(u'|')), words.last());
    }

    if (inner.contains(QStringLiteral("File"))) {
        const QString source = inner.mid(5).section(u'|', 0, 0);
        // "[[File]]" names no image; it stays a link to the page of that name.
        // A source that would run a script gives no picture, only the page link.
        if (!source.isEmpty() && !AttributeText::isScriptAddress(source))
            return QStringLiteral("<img src=\"") + source + QStringLiteral("\"") + HTML_close;
    }
    return pageLink();
}

void WikitextConverter::performInternalLinks()
{
    QList<RangeReplacement> replacements;
    for (const RegexMatch &match :
         matchesForPattern(QStringLiteral("\\[\\[(.*?)\\]\\](.*?)(?:[ \\n]|$)"))) {
        ConversionBudget::checkpoint();
        // The blank or line feed that ended the link stays in the text; a link at the
        // very end of the note, with no line end after it, is a link too.
        const QString linkText = match.captured().trimmed();
        replacements.append(
            {{match.range().location, linkText.size()}, internalLinkHTML(linkText)});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

void WikitextConverter::performLists()
{
    // A list block ends in an empty line; the end of the note ends one as well, with
    // or without a line break before it. The line feeds that make the end an empty
    // line are taken off again afterwards: a list's HTML ends in two of its own.
    const qsizetype added = endsWithLineFeeds(str) >= 2 ? 0 : 2 - endsWithLineFeeds(str);
    str.append(QString(added, u'\n'));
    NestedListBuilder::performLists(str, HTML_close);
    str.chop(added);
}

// ---- references -------------------------------------------------------------------------

void WikitextConverter::performReferences()
{
    // "<ref", the rest of the opening tag, the content and "</ref>", all on one
    // line. "<references/>" is the list's place, not a reference.
    const QList<RegexMatch> references = matchesForPattern(
        QStringLiteral("<ref(?!erences)([^>\\n\\r\\x{85}\\x{2028}\\x{2029}]*)>(.*?)</ref>"));
    if (references.isEmpty())
        return;

    QList<RangeReplacement> markers;
    QString list = QStringLiteral("<ol>\n");
    qsizetype number = 0;
    for (const RegexMatch &reference : references) {
        ConversionBudget::checkpoint();
        ++number;
        // Quotes around an attribute value would end the id and href attributes
        // (and, in the script form, the onclick text) early.
        QString attributes = withoutFirstCharacter(reference.captured(1));
        attributes.remove(u'"').remove(u'\'');
        QString referenceId;
        QString noteId;
        if (attributes.isEmpty()) {
            referenceId = QStringLiteral("cite_ref-%1").arg(number);
            noteId = QStringLiteral("cite_note-%1").arg(number);
        } else {
            const QString name = attributes.replace(u' ', u'_');
            referenceId = name + QStringLiteral("_ref");
            noteId = name + QStringLiteral("_note");
        }
        markers.append(
            {reference.range(), QStringLiteral(" <a href=\"%1%2%3\"><sup id=\"%4\">[%5]</sup></a>")
                                    .arg(javaScriptHashStart_, noteId, javaScriptHashEnd_,
                                         referenceId, QString::number(number))});
        list += QStringLiteral(
                    "\t<li id=\"%1\"> <a href=\"%2%3%4\">&#x2191;</a> <small>%5</small></li>\n")
                    .arg(noteId, javaScriptHashStart_, referenceId, javaScriptHashEnd_,
                         reference.captured(2));
    }
    list += QStringLiteral("</ol>");

    replaceRangesInWorkingText(std::move(markers));
    replaceFirstOccurrenceOfString(str, QStringLiteral("<references/>"), list);
    replaceFirstOccurrenceOfString(str, QStringLiteral("<references />"), list);
}

// ---- tables and infoboxes ------------------------------------------------------------------

void WikitextConverter::performTables()
{
    QList<RangeReplacement> replacements;
    // A table ends before the next one begins: a table whose "|}" is missing is no
    // table. Before, it ran on to the end of the next table, and every line between
    // became a row of header cells without its first character.
    // The "|}" ends its line, or the note.
    for (const RegexMatch &match : matchesForDotMatchedPattern(
             QStringLiteral("\\{\\|((?:(?!\\{\\|).)*?)\\|\\}(?:\\n|\\z)"))) {
        ConversionBudget::checkpoint();
        QStringList lines = match.captured().split(u'\n');
        // The empty text after the final line feed, if there is one, and the line with
        // the closing "|}".
        if (match.captured().endsWith(u'\n'))
            lines.removeLast();
        lines.removeLast();

        QString html;
        const QString first = lines.isEmpty() ? QString() : lines.takeFirst();
        const QString tableAttributes =
            first.mid(first.indexOf(QStringLiteral("{|")) + 2).trimmed();
        html += tableAttributes.size() >= 2 ? QStringLiteral("\n<table %1>\n").arg(tableAttributes)
                                            : QStringLiteral("\n<table>\n");

        // A caption on a later line (after an empty line, or below the rows) still
        // goes where a table's caption stands, right after the table's start.
        const qsizetype captionAt = html.size();
        bool captioned = false;
        const QString opening = lines.isEmpty() ? QString() : lines.takeFirst();
        if (opening.startsWith(QStringLiteral("|+"))) {
            captioned = true;
            const QStringList parts = opening.mid(2).split(u'|');
            if (parts.size() < 2) {
                html += QStringLiteral("\t<caption>%1</caption>\n\t<tbody>\n\t\t<tr>\n")
                            .arg(opening.mid(2));
            } else {
                html += QStringLiteral("\t<caption %1>%2</caption>\n\t<tbody>\n\t\t<tr>\n")
                            .arg(parts.at(0).trimmed(), parts.at(1).trimmed());
            }
        } else if (!opening.trimmed().startsWith(QStringLiteral("|-"))) {
            // The first row needs no "|-" before it: a line of cells right after the
            // table's start is that row.
            html += QStringLiteral("\t<tbody>\n\t\t<tr>\n");
            lines.prepend(opening);
        } else {
            const qsizetype rowMark = opening.indexOf(QStringLiteral("|-"));
            const QString rowAttributes =
                rowMark >= 0 ? opening.mid(rowMark + 2).trimmed() : QString();
            html += rowAttributes.isEmpty()
                        ? QStringLiteral("\t<tbody>\n\t\t<tr>\n")
                        : QStringLiteral("\t<tbody>\n\t\t<tr %1>\n").arg(rowAttributes);
        }

        for (const QString &untrimmed : std::as_const(lines)) {
            const QString line = untrimmed.trimmed();
            // An empty line inside a table holds no cells.
            if (line.isEmpty())
                continue;
            if (!captioned && line.startsWith(QStringLiteral("|+"))) {
                captioned = true;
                const QStringList parts = line.mid(2).split(u'|');
                html.insert(captionAt,
                            parts.size() < 2
                                ? QStringLiteral("\t<caption>%1</caption>\n").arg(line.mid(2))
                                : QStringLiteral("\t<caption %1>%2</caption>\n")
                                      .arg(parts.at(0).trimmed(), parts.at(1).trimmed()));
                continue;
            }
            if (line.startsWith(QStringLiteral("|-"))) {
                const QString rowAttributes = line.mid(2).trimmed();
                html += rowAttributes.isEmpty()
                            ? QStringLiteral("\t\t</tr>\n\t\t<tr>\n")
                            : QStringLiteral("\t\t</tr>\n\t\t<tr %1>\n").arg(rowAttributes);
                continue;
            }
            const bool data = line.at(0) == u'|';
            const QString tag = data ? QStringLiteral("td") : QStringLiteral("th");
            const QStringList cells = withoutFirstCharacter(line).split(
                data ? QStringLiteral("||") : QStringLiteral("!!"));
            for (const QString &cell : cells)
                html += QStringLiteral("\t\t\t<%1>%2</%1>\n").arg(tag, cell.trimmed());
        }
        html += QStringLiteral("\t\t</tr>\n\t</tbody>\n</table>\n");
        replacements.append({match.range(), html});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

void WikitextConverter::infoboxFormatting()
{
    QList<RangeReplacement> replacements;
    // The closing "}}" ends its line, or the note.
    for (const RegexMatch &match :
         matchesForDotMatchedPattern(QStringLiteral("\\{\\{Infobox(.*?)\\}\\}(?:\\n|\\z)"))) {
        ConversionBudget::checkpoint();
        const QString infobox = match.captured();
        // Without the closing "}}" and its line feed.
        const qsizetype closing = infobox.endsWith(u'\n') ? 3 : 2;
        QStringList parts = infobox.left(infobox.size() - closing).split(u'|');
        const QString title = parts.takeFirst().remove(QStringLiteral("{{Infobox")).trimmed();
        QString html =
            QStringLiteral("<table border=\"1\"><tr><th colspan=\"2\">%1</th></tr>").arg(title);
        for (const QString &part : std::as_const(parts)) {
            QStringList pieces = part.split(QStringLiteral(" = "));
            // Written without the blanks ("name=Paris"), the first "=" parts key and value.
            if (pieces.size() == 1 && part.contains(u'='))
                pieces = {part.section(u'=', 0, 0), part.section(u'=', 1, 1)};
            html +=
                QStringLiteral("\n<tr>\n\t<td valign=\"top\">\n\t\t<strong>%1</strong>\n\t</td>\n"
                               "\t<td>%2\n\t</td>\n</tr>")
                    .arg(pieces.value(0).trimmed(), pieces.value(1).trimmed());
        }
        html += QStringLiteral("</table>\n");
        replacements.append({match.range(), html});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

// ---- definition blocks, paragraphs, line breaks ---------------------------------------------

void WikitextConverter::performDefinitionBlock()
{
    const QList<RegexMatch> matches =
        matchesForPattern(QStringLiteral("(?m)^(.*?)[\\n]{1,1};(.*?)$"));
    if (matches.isEmpty())
        return;

    // A block runs from the ";" line (the line after the match's first line) to the
    // first line that is empty but for blanks and tabs.
    QList<TextRange> blocks;
    qsizetype i = 0;
    while (i < matches.size()) {
        const qsizetype start = matches.at(i).range().location;
        qsizetype at = start;
        while (at < str.size() && !isNewline(str.at(at)))
            ++at;
        QStringList lines;
        while (at < str.size()) {
            const qsizetype lineStart = at + 1;
            qsizetype lineEnd = lineStart;
            while (lineEnd < str.size() && !isNewline(str.at(lineEnd)))
                ++lineEnd;
            ConversionBudget::progress(lineEnd - at);
            const QString line = str.mid(lineStart, lineEnd - lineStart);
            if (trimBlanksAndTabs(line).isEmpty())
                break;
            lines.append(line);
            at = lineEnd;
        }
        const QString blockText = lines.join(u'\n');
        const qsizetype found = blockText.isEmpty() ? -1 : str.indexOf(blockText, start);
        if (found < 0) {
            ++i;
            continue;
        }
        const TextRange block{found, blockText.size()};
        blocks.append(block);
        ++i;
        while (i < matches.size() && matches.at(i).range().location < block.end())
            ++i;
    }

    const QString lineBreak = QStringLiteral("<br") + HTML_close;
    QList<RangeReplacement> replacements;
    for (const TextRange &block : std::as_const(blocks)) {
        ConversionBudget::checkpoint();
        QString html = QStringLiteral("<dl>\n");
        QStringList pieces = str.mid(block.location, block.length).split(u';');
        pieces.removeFirst();
        for (const QString &piece : std::as_const(pieces)) {
            QStringList parts = piece.split(u':');
            html += QStringLiteral("\t<dt>%1</dt>\n").arg(parts.takeFirst().trimmed());
            for (const QString &part : std::as_const(parts))
                html +=
                    QStringLiteral("\t<dd>%1</dd>\n").arg(part.trimmed().replace(u'\n', lineBreak));
        }
        html += QStringLiteral("</dl>\n");
        replacements.append({block, html});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

void WikitextConverter::makeParagraphs()
{
    static const QStringList blockMarks = {
        QStringLiteral("<h"),     QStringLiteral("<ol>"),  QStringLiteral("<ul>"),
        QStringLiteral("</ol>"),  QStringLiteral("</ul>"), QStringLiteral("<li>"),
        QStringLiteral("<table"), QStringLiteral("<p"),    QStringLiteral("<code"),
        QStringLiteral("</code"),
    };
    // Written piece by piece into one text, without a list of pieces.
    QString out;
    out.reserve(str.size() + str.size() / 4);
    const QStringView all(str);
    for (qsizetype start = 0;;) {
        const qsizetype end = str.indexOf(QLatin1String("\n\n"), start);
        const QStringView piece = all.mid(start, (end < 0 ? str.size() : end) - start);
        if (start > 0)
            out += QLatin1String("\n\n");
        const bool holdsBlock =
            piece.trimmed().isEmpty() || startsAnyMarkAtAngle(piece, blockMarks);
        if (holdsBlock) {
            out += piece;
        } else {
            out += QLatin1String("<p>");
            out += piece;
            out += QLatin1String("</p>");
        }
        ConversionBudget::progress(piece.size() + 2);
        if (end < 0)
            break;
        start = end + 2;
    }
    str = out;
}

void WikitextConverter::autoLineBreaks()
{
    // Written line by line into one text, without a list of lines.
    const QString text = str.trimmed();
    const QString lineBreak = QStringLiteral("<br") + HTML_close;
    QString out;
    out.reserve(text.size() + text.size() / 2);
    const QStringView all(text);
    bool inTable = false;
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = all.mid(start, (end < 0 ? text.size() : end) - start);
        if (start > 0)
            out += u'\n';
        out += line;
        const LineTags tags(line);
        if (tags.tableStart) {
            inTable = true;
        } else if (tags.tableEnd) {
            inTable = false;
        } else if (tags.unbroken) {
        } else if (tags.dTag && !tags.delTag) {
        } else if (!std::all_of(line.cbegin(), line.cend(), isBlankOrTab) && !inTable) {
            out += lineBreak;
        }
        ConversionBudget::progress(line.size() + 1);
        if (end < 0)
            break;
        start = end + 1;
    }
    str = out;
}
