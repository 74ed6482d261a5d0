#include "markup/nestedlistbuilder.h"

#include "markup/conversionbudget.h"
#include "markup/linearregex.h"
#include "markup/regexconverter.h"
#include "platform/regex.h"

#include <QList>
#include <QStringList>

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringList nonEmptyLines(const QString &block)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= block.size(); ++i) {
        if ((i & 0xffff) == 0xffff)
            ConversionBudget::progress(0x10000);
        if (i == block.size() || isLineEnd(block.at(i))) {
            if (i > start)
                lines.append(block.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

QString tabs(qsizetype count)
{
    return QString(count, u'\t');
}

} // namespace

void NestedListBuilder::performLists(QString &text, const QString &htmlClose)
{
    // A block must end in an empty line, and none can end after the last one; the
    // search stops there, so a long list at the end of a text without one is not
    // rescanned from every line.
    const qsizetype lastEmptyLine = text.lastIndexOf(QStringLiteral("\n\n"));
    if (lastEmptyLine < 0)
        return;
    // The run before the marker (blanks, further markers, punctuation, empty lines)
    // holds no letter or digit of any script. Were only ASCII ones excluded, a note in
    // Cyrillic or Greek would be one long run, and a list would swallow every
    // paragraph above it (while each line start rescanned the run to its end).
    static const QString blockPattern =
        QStringLiteral("(?m)^([^\\p{L}\\p{N}\\p{M}]{0,})([*#])[ \\t]{1,}(.*?)\\n\\n");
    // Each block is written over the place where it was found, so a copy of its
    // text earlier in the note (inside a line, say) is left alone.
    QList<RangeReplacement> replacements;
    for (const RegexMatch &match : MarkupRegex::matches(text.left(lastEmptyLine + 2), blockPattern,
                                                        RegexOption::DotMatchesLineSeparators))
        replacements.append({match.range(), listForBlock(match.captured(), htmlClose)});
    text = RegexConverter::replaceRanges(text, std::move(replacements));
}

QString NestedListBuilder::listForBlock(const QString &block, const QString &htmlClose)
{
    QString output;
    qsizetype depth = 1;
    bool open = false;
    QString outerClosing;
    QStringList closingStack;

    for (const QString &line : nonEmptyLines(block)) {
        ConversionBudget::progress(line.size() + 1);
        const QChar first = line.at(0);
        qsizetype contentStart = -1;
        if (first == u'*' || first == u'#') {
            for (qsizetype i = 1; i < line.size(); ++i) {
                if (isHorizontalSpace(line.at(i))) {
                    contentStart = i;
                    break;
                }
            }
        }
        // A marker line without any blank (a lone "*", a "#tag" line) has no level;
        // it is kept as text of the item before it rather than dropped.
        if (contentStart < 0) {
            output += QStringLiteral("<br") + htmlClose + line;
            continue;
        }

        const bool ordered = first == u'#';
        const QString content = line.mid(contentStart);
        const qsizetype level = contentStart;

        if (!open) {
            output += ordered ? QStringLiteral("\n<ol>") : QStringLiteral("\n<ul>");
            output += QStringLiteral("\n\t<li>") + content;
            outerClosing = ordered ? QStringLiteral("</ol>\n\n") : QStringLiteral("</ul>\n\n");
            open = true;
        } else if (level == depth) {
            output += QStringLiteral("</li>\n") + tabs(depth) + QStringLiteral("<li>") + content;
        } else if (level > depth) {
            output += QStringLiteral("\n") + tabs(depth) +
                      (ordered ? QStringLiteral("<ol>\n") : QStringLiteral("<ul>\n"));
            closingStack.append(tabs(depth) + (ordered ? QStringLiteral("</ol></li>")
                                                       : QStringLiteral("</ul></li>")));
            output += tabs(depth + 1) + QStringLiteral("<li>") + content;
            ++depth;
        } else {
            for (qsizetype i = 0; i < depth - level && !closingStack.isEmpty(); ++i)
                output += QStringLiteral("\n") + closingStack.takeLast() + QStringLiteral("\n");
            output += tabs(level) + QStringLiteral("<li>") + content;
            depth = level;
        }
    }

    output += QStringLiteral("</li>\n");
    while (!closingStack.isEmpty())
        output += closingStack.takeLast() + QStringLiteral("\n");
    output += outerClosing;
    return output;
}
