/*
 * Turns an HTML fragment into displayed plain text in one left-to-right scan: plainTextFromHtml
 * splits the input into text runs, comments and tags, and feeds the runs to Reader::text and the
 * tag names to Reader::tag. Reader holds all the state between calls: the output so far, nesting
 * depths for pre and skipped elements, a pending blank, whether the row already has a cell, and a
 * stack of list counters. Trailing line breaks and blanks are trimmed only once the scan ends.
 */
#include "editor/htmlplaintext.h"

#include "markup/htmlentities.h"

#include <QList>
#include <QSet>

namespace {
const QSet<QString> &blockTags()
{
    static const QSet<QString> tags = {
        QStringLiteral("p"),          QStringLiteral("div"),    QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),     QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),     QStringLiteral("ul"),
        QStringLiteral("ol"),         QStringLiteral("li"),     QStringLiteral("dl"),
        QStringLiteral("dt"),         QStringLiteral("dd"),     QStringLiteral("blockquote"),
        QStringLiteral("pre"),        QStringLiteral("table"),  QStringLiteral("tr"),
        QStringLiteral("caption"),    QStringLiteral("thead"),  QStringLiteral("tbody"),
        QStringLiteral("tfoot"),      QStringLiteral("hr"),     QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("nav"),        QStringLiteral("aside"),  QStringLiteral("figure"),
        QStringLiteral("figcaption"), QStringLiteral("legend"), QStringLiteral("address"),
        QStringLiteral("fieldset"),   QStringLiteral("main"),   QStringLiteral("center")};
    return tags;
}

bool isSkippedContent(const QString &tag)
{
    return tag == QStringLiteral("script") || tag == QStringLiteral("style") ||
           tag == QStringLiteral("head") || tag == QStringLiteral("title");
}

QString decode(const QString &text)
{
    QString withSpaces = text;
    // A reader keeps a no-break space as one; the entity table reads it as a blank.
    withSpaces.replace(QStringLiteral("&nbsp;"), QString(QChar(0x00A0)));
    return HTMLEntities::removingHTMLEntities(withSpaces);
}

struct Reader
{
    QString out;
    int preDepth = 0;
    int skipDepth = 0;
    // Set by white space in text; it becomes one blank before the next visible character, unless
    // the output is empty or already ends in a line break, tab or blank. Block tags and br clear
    // it.
    bool pendingSpace = false;
    bool cellsInRow = false;
    QList<int> listCounters; // -1 for a bulleted list, else the next number

    void lineBreak()
    {
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
    }

    void text(const QString &raw)
    {
        if (skipDepth > 0)
            return;
        QString decoded = decode(raw);
        // Inside pre the decoded text goes in as it is, white space and line breaks kept.
        if (preDepth > 0) {
            out += decoded;
            return;
        }
        for (const QChar c : decoded) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                c == QLatin1Char('\r') || c == QLatin1Char('\f')) {
                pendingSpace = true;
                continue;
            }
            // Runs of white space read as one blank, and none at the start of a line.
            if (pendingSpace && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')) &&
                !out.endsWith(QLatin1Char('\t')) && !out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
            pendingSpace = false;
            out += c;
        }
    }

    void tag(const QString &name, bool closing, bool selfClosing)
    {
        // script, style, head and title nest by count; a closing tag with no opening one leaves
        // the depth at 0 rather than negative, and a self-closing one changes nothing.
        if (isSkippedContent(name)) {
            if (!selfClosing)
                skipDepth = std::max(0, skipDepth + (closing ? -1 : 1));
            return;
        }
        if (skipDepth > 0)
            return;
        // br adds a line break even right after another, so two br give an empty line; a block
        // adds one only when the line has text.
        if (name == QStringLiteral("br")) {
            pendingSpace = false;
            out += QLatin1Char('\n');
            return;
        }
        if (name == QStringLiteral("pre"))
            preDepth = std::max(0, preDepth + (closing ? -1 : 1));
        if (name == QStringLiteral("ul") || name == QStringLiteral("ol")) {
            if (closing) {
                if (!listCounters.isEmpty())
                    listCounters.removeLast();
            } else {
                listCounters << (name == QStringLiteral("ol") ? 1 : -1);
            }
        }
        // Cells are not blocks: the second and later opening td or th of a row put a tab first, so
        // <tr><td>a<td>b</tr> gives "a\tb"; tr resets this and, as a block, starts a new line.
        if (name == QStringLiteral("td") || name == QStringLiteral("th")) {
            if (!closing) {
                if (cellsInRow)
                    out += QLatin1Char('\t');
                cellsInRow = true;
            }
            return;
        }
        if (name == QStringLiteral("tr"))
            cellsInRow = false;
        if (!blockTags().contains(name))
            return;
        pendingSpace = false;
        // Trailing blanks of a finished line are no text.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        lineBreak();
        // Items are indented one tab per list level beyond the first. In an ol the counter starts
        // at 1 and goes up after each item, so <ol><li>a<li>b</ol> gives "1. a" and "2. b" on two
        // lines; a ul gives a bullet and a blank instead.
        if (name == QStringLiteral("li") && !closing) {
            const int depth = int(listCounters.size());
            out += QString(std::max(0, depth - 1), QLatin1Char('\t'));
            if (!listCounters.isEmpty() && listCounters.last() > 0)
                out += QString::number(listCounters.last()++) + QStringLiteral(". ");
            else
                out += QStringLiteral("\u2022 ");
        }
    }
};
} // namespace

QString HtmlPlainText::plainTextFromHtml(const QString &html)
{
    Reader reader;
    qsizetype i = 0;
    const qsizetype size = html.size();
    while (i < size) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), i);
        if (open < 0) {
            reader.text(html.mid(i));
            break;
        }
        if (open > i)
            reader.text(html.mid(i, open - i));
        // A comment is skipped up to its closing -->; with none, it runs to the end of the input.
        if (html.mid(open, 4) == QStringLiteral("<!--")) {
            const qsizetype end = html.indexOf(QStringLiteral("-->"), open + 4);
            i = end < 0 ? size : end + 3;
            continue;
        }
        // A "<" that does not start a tag is text.
        const QChar next = open + 1 < size ? html.at(open + 1) : QChar();
        if (!next.isLetter() && next != QLatin1Char('/') && next != QLatin1Char('!') &&
            next != QLatin1Char('?')) {
            reader.text(QStringLiteral("<"));
            i = open + 1;
            continue;
        }
        // The tag ends at the first > outside a quoted attribute value, so title="a>b" does not
        // cut it short; with no > at all, the rest of the input is the tag and the loop ends.
        qsizetype end = open + 1;
        QChar quote;
        while (end < size) {
            const QChar c = html.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
            ++end;
        }
        const QString inside = html.mid(open + 1, end - open - 1);
        i = end + 1;
        const bool closing = inside.startsWith(QLatin1Char('/'));
        const bool selfClosing = inside.endsWith(QLatin1Char('/'));
        QString name;
        // The name is the leading letters and digits, lowercased; <!DOCTYPE ...> and <?xml ...?>
        // give an empty name and are dropped, and attributes after the name are ignored.
        for (qsizetype k = closing ? 1 : 0; k < inside.size(); ++k) {
            const QChar c = inside.at(k);
            if (!c.isLetterOrNumber())
                break;
            name += c.toLower();
        }
        if (!name.isEmpty())
            reader.tag(name, closing, selfClosing);
    }
    // The line break that closes the last block ends no line of text.
    QString text = reader.out;
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}
