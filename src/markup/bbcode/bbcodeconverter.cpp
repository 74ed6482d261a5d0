#include "markup/bbcode/bbcodeconverter.h"

#include "markup/attributetext.h"
#include "markup/conversionbudget.h"
#include "markup/conversionprofile.h"
#include "markup/linearregex.h"
#include "markup/textsearch.h"
#include "platform/log.h"

#include <QStringList>

#include <algorithm>

namespace {
// "[" tag "=" attribute "]" content "[/" tag "]", where the attribute runs to the
// first "]" of the line. Written with a possessive attribute instead of a second
// lazy ".*?", which matched the same texts but took cubic time on a line of many
// unclosed openers: when the first "]" after the opener has no closing tag behind
// it on the line, no later "]" has one either, so trying the later ones is wasted.
// "[^\]\v]" is "." (which stops at every line end) without "]".
QString attributedPair(const QString &openTag, const QString &closeTag)
{
    return QStringLiteral("\\[%1\\=([^\\]\\v]*+)\\](.*?)\\[\\/%2\\]").arg(openTag, closeTag);
}

// A row's template cut where attribute values start and end: a value run is the text
// between `name="` and the next `"`, with the attribute's name beside it.
struct TemplateRun
{
    QString text;
    QString attribute; // empty outside a value
};

QList<TemplateRun> templateRuns(const QString &templateText)
{
    QList<TemplateRun> runs;
    qsizetype from = 0;
    for (qsizetype open = templateText.indexOf(u"=\""); open >= 0;
         open = templateText.indexOf(u"=\"", from)) {
        const qsizetype close = templateText.indexOf(u'"', open + 2);
        if (close < 0)
            break;
        qsizetype name = open;
        while (name > 0 && templateText.at(name - 1).isLetter())
            --name;
        runs.append({templateText.mid(from, open + 2 - from), QString()});
        runs.append({templateText.mid(open + 2, close - open - 2),
                     templateText.mid(name, open - name).toLower()});
        from = close;
    }
    runs.append({templateText.mid(from), QString()});
    return runs;
}

// What a row writes for one match: the note's text inside attribute values escaped,
// or, when an href or src would start with an address that runs a script, no link
// and no picture: the match stays as it was written.
QString writtenMatch(const QList<TemplateRun> &runs, const RegexMatch &match)
{
    QString written;
    for (const TemplateRun &run : runs) {
        const QString expanded = Regex::expandTemplate(run.text, match);
        if (run.attribute.isEmpty()) {
            written += expanded;
            continue;
        }
        if ((run.attribute == u"href" || run.attribute == u"src") &&
            AttributeText::isScriptAddress(expanded))
            return match.captured(0);
        written += AttributeText::escaped(expanded);
    }
    return written;
}

// Whether a line holds a tag that makes its own line: "<h", "<ol>", "</ol>", "<ul>",
// "</ul>", "<li>" or "</p>", or a "<d" when it holds no "<del", in any letter case.
// One look at each "<" instead of a search of the line per mark. (None of these
// letters has a case partner outside ASCII, so ASCII folding is the whole rule.)
bool holdsBlockMark(QStringView line)
{
    const auto lower = [&line](qsizetype at) -> char16_t {
        if (at >= line.size())
            return 0;
        const char16_t c = line[at].unicode();
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    };
    bool holdsD = false;
    bool holdsDel = false;
    ConversionBudget::Meter meter;
    for (qsizetype at = TextSearch::find(line, u'<'); at >= 0;
         at = TextSearch::find(line, u'<', at + 1)) {
        meter.add();
        const char16_t first = lower(at + 1);
        if (first == u'h')
            return true;
        const bool closing = first == u'/';
        const qsizetype name = closing ? at + 2 : at + 1;
        const char16_t a = lower(name);
        const char16_t b = lower(name + 1);
        const bool closedPair = lower(name + 2) == u'>';
        if (closedPair && ((a == u'o' && b == u'l') || (a == u'u' && b == u'l')))
            return true;
        if (!closing && closedPair && a == u'l' && b == u'i')
            return true;
        if (closing && a == u'p' && b == u'>')
            return true;
        if (!closing && a == u'd') {
            holdsD = true;
            if (b == u'e' && lower(name + 2) == u'l')
                holdsDel = true;
        }
    }
    return holdsD && !holdsDel;
}

} // namespace

BBCodeConverter::BBCodeConverter(const QString &text)
{
    setHTML5orXHTML();
    // The note always ends with two empty lines, so its last line gets its break.
    initWithString(text + QStringLiteral("\n\n"), regexBBCode());
}

RegexRules BBCodeConverter::regexBBCode() const
{
    const QString thread = QLatin1String(threadLinkBase);
    const QString post = QLatin1String(postLinkBase);
    const QString &close = HTML_close;
    const auto re = &RegexRule::regex;
    const auto lit = &RegexRule::literal;
    const QString column = QStringLiteral(
        "<div style=\"-moz-column-count: 3;-moz-column-gap: 1em;-moz-column-rule: 1px solid "
        "black;-webkit-column-count: 3;-webkit-column-gap: 1em;-webkit-column-rule: 1px solid "
        "black;column-count: 3;column-gap: 1em;column-rule: 1px solid black;text-align: "
        "justify;\">");

    return {
        re(u"bold"_qs, uR"(\[[Bb]\](.*?)\[\/[Bb]\])"_qs, u"<strong>$1</strong>"_qs),
        re(u"inverse"_qs, uR"(\[i\](.*?)\[\/i\])"_qs, u"<em>$1</em>"_qs),
        re(u"underline"_qs, uR"(\[u\](.*?)\[\/u\])"_qs, u"<ins>$1</ins>"_qs),
        re(u"deleted"_qs, uR"(\[s\](.*?)\[\/s\])"_qs, u"<del>$1</del>"_qs),
        re(u"headlines"_qs, uR"(\[[Hh]([1-6]{1,1})\](.*?)\[\/[Hh]([1-6]{1,1})\])"_qs,
           u"<h$1>$2</h$3>"_qs),
        re(u"super"_qs, uR"(\[(sup|sub)\](.*?)\[\/(sup|sub)\])"_qs, u"<$1>$2</$3>"_qs),
        re(u"directTagsOpen"_qs, uR"(\[(table|tr|td|th|ol|ul|li|TABLE|TR|TD|TH|OL|UL|LI)\])"_qs,
           u"<$1>"_qs),
        re(u"directTagsClose"_qs, uR"(\[\/(table|tr|td|th|ol|ul|li|TABLE|TR|TD|TH|OL|UL|LI)\])"_qs,
           u"</$1>"_qs),
        re(u"urlSimple"_qs, uR"(\[url\](.*?)\[\/url\])"_qs, u"<a href=\"$1\">$1</a>"_qs),
        re(u"urlComplex"_qs, attributedPair(u"url"_qs, u"url"_qs), u"<a href=\"$1\">$2</a>"_qs),
        re(u"mailSimple"_qs, uR"(\[(mail|email)\](.*?)\[\/(mail|email)\])"_qs,
           u"<a href=\"mailto:$2\">$2</a>"_qs),
        // The tag name is group 1 here, so the address and the text are 2 and 3.
        re(u"mailComplex"_qs, attributedPair(u"(mail|email)"_qs, u"(mail|email)"_qs),
           u"<a href=\"mailto:$2\">$3</a>"_qs),
        re(u"threadSimple"_qs, uR"(\[thread\](.*?)\[\/thread\])"_qs,
           u"<a href=\"%1$1\">$1</a>"_qs.arg(thread)),
        re(u"threadComplex"_qs, attributedPair(u"thread"_qs, u"thread"_qs),
           u"<a href=\"%1$1\">$2</a>"_qs.arg(thread)),
        re(u"postSimple"_qs, uR"(\[post\](.*?)\[\/post\])"_qs,
           u"<a href=\"%1$1\">$1</a>"_qs.arg(post)),
        re(u"postComplex"_qs, attributedPair(u"post"_qs, u"post"_qs),
           u"<a href=\"%1$1\">$2</a >"_qs.arg(post)),
        re(u"alignComplex"_qs, uR"(\[align\=(.*?)\])"_qs, u"<div style=\"text-align: $1;\">"_qs),
        re(u"alignDirectOpen"_qs, uR"(\[(center|left|right|justify)\])"_qs,
           u"<div style=\"text-align: $1;\">"_qs),
        re(u"divClose"_qs, uR"(\[\/(center|left|right|justify|align)\])"_qs, u"</div>"_qs),
        re(u"fontOpen"_qs, uR"(\[font\=(.*?)\])"_qs, u"<span style=\"font-family: $1;\">"_qs),
        re(u"sizeOpen"_qs, uR"(\[size\=(.*?)\])"_qs, u"<span style=\"font-size: $1;\">"_qs),
        re(u"colorOpen"_qs, uR"(\[color\=(.*?)\])"_qs, u"<span style=\"color: $1;\">"_qs),
        re(u"stylefontOpen"_qs, uR"(\[style font\=(.*?)\])"_qs,
           u"<span style=\"font-family: $1;\">"_qs),
        re(u"stylesizeOpen"_qs, uR"(\[style size\=(.*?)\])"_qs,
           u"<span style=\"font-size: $1;\">"_qs),
        re(u"stylecolorOpen"_qs, uR"(\[style color\=(.*?)\])"_qs,
           u"<span style=\"color: $1;\">"_qs),
        re(u"divClose"_qs, uR"(\[\/(font|color|size|style)\])"_qs, u"</span>"_qs),
        re(u"imageSized1"_qs, uR"(\[img width\=([0-9]{1,}) height\=([0-9]{1,})\](.*?)\[\/img\])"_qs,
           u"<img width=\"$1\" height=\"$2\" src=\"$3\"%1"_qs.arg(close)),
        re(u"imageSized2"_qs, uR"(\[img\=([0-9]{1,})x([0-9]{1,})\](.*?)\[\/img\])"_qs,
           u"<img width=\"$1\" height=\"$2\" src=\"$3\"%1"_qs.arg(close)),
        re(u"imageSimple"_qs, uR"(\[img\](.*?)\[\/img\])"_qs, u" <img src=\"$1\"%1"_qs.arg(close)),
        lit(u"startQuote"_qs, u"[quote]"_qs, u"<blockquote>"_qs),
        // The name runs to the first ";" and the post number to the next "]"; both
        // possessive for the same reason as attributedPair.
        re(u"startQuoteTitleAndPostLink"_qs, uR"(\[quote\=([^;\v]*+);([^\]\v]*+)\])"_qs,
           u"<blockquote><strong>$1</strong> <a href=\"%1$2\">&gt;</a><br%2<br%2"_qs.arg(post,
                                                                                         close)),
        re(u"startQuoteTitle"_qs, uR"(\[quote\=(.*?)\])"_qs,
           u"<blockquote><strong>$1</strong><br%1<br%1"_qs.arg(close)),
        lit(u"endQuote"_qs, u"[/quote]"_qs, u"</blockquote>"_qs),
        lit(u"startCode"_qs, u"[code]"_qs, u"<pre>"_qs),
        lit(u"endCode"_qs, u"[/code]"_qs, u"</pre>"_qs),
        lit(u"startList"_qs, u"[list]"_qs, u"<ul>"_qs),
        lit(u"endList"_qs, u"[/list]"_qs, u"</ul>"_qs),
        lit(u"listItemSimple"_qs, u"[*]"_qs, u"<li>"_qs),
        lit(u"listDecimal"_qs, u"[list=1]"_qs, u"<ul style=\"list-style-type:decimal\">"_qs),
        lit(u"listLowerAlpha"_qs, u"[list=a]"_qs, u"<ul style=\"list-style-type:lower-alpha\">"_qs),
        lit(u"listUpperAlpha"_qs, u"[list=A]"_qs, u"<ul style=\"list-style-type:upper-alpha\">"_qs),
        lit(u"listLowerRoman"_qs, u"[list=i]"_qs, u"<ul style=\"list-style-type:lower-roman\">"_qs),
        lit(u"listUpperRoman"_qs, u"[list=I]"_qs, u"<ul style=\"list-style-type:upper-roman\">"_qs),
        re(u"listDotStyle"_qs, uR"(\[list\=(circle|disc|square)\])"_qs,
           u"<ul style=\"list-style-type:$1\">"_qs),
        // These four names are the wrong way round; they are labels only.
        lit(u"startComment"_qs, u"[highlight]"_qs, u"<strong><span style=\"color:red\">"_qs),
        lit(u"endComment"_qs, u"[/highlight]"_qs, u"</span></strong>"_qs),
        lit(u"startHighlight"_qs, u"[comment]"_qs, u"<!--"_qs),
        lit(u"endHighlight"_qs, u"[/comment]"_qs, u"-->"_qs),
        lit(u"startColumn"_qs, u"[column]"_qs, column),
        lit(u"endColumn"_qs, u"[/column]"_qs, u"</div>"_qs),
    };
}

QString BBCodeConverter::transform()
{
    saveHTMLBlocksWithStart(QStringLiteral("\\+html\\+"), QStringLiteral("\\+endhtml\\+"),
                            QStringLiteral("+html+"), QStringLiteral("+endhtml+"));
    {
        const ConversionProfile::Step step(u"simpleTransform");
        applyRows();
    }
    {
        const ConversionProfile::Step step(u"returnSavedHTMLBlocks");
        returnSavedHTMLBlocks();
    }
    {
        const ConversionProfile::Step step(u"autoLineBreaks");
        autoLineBreaks();
    }
    return str;
}

void BBCodeConverter::applyRows()
{
    for (const RegexRule &rule : std::as_const(regexes)) {
        const QList<TemplateRun> runs =
            rule.isLiteral() ? QList<TemplateRun>() : templateRuns(rule.templateText);
        const bool notesTextInAttribute =
            std::any_of(runs.cbegin(), runs.cend(), [](const TemplateRun &run) {
                return !run.attribute.isEmpty() && run.text.contains(u'$');
            });
        if (!notesTextInAttribute) {
            applyRule(str, rule);
            continue;
        }
        const ConversionProfile::Step step(rule.name);
        QString error;
        str = MarkupRegex::replaceAll(
            str, rule.pattern,
            rule.regexReplace ? RegexOptions(RegexOption::None)
                              : RegexOptions(RegexOption::DotMatchesLineSeparators),
            [&runs](const RegexMatch &match) { return writtenMatch(runs, match); }, &error);
        if (!error.isEmpty())
            Log::message(
                QStringLiteral("Error Markup/simpleTransform/performRegex : %1").arg(error));
    }
}

void BBCodeConverter::autoLineBreaks()
{
    const QString tableOpen = QStringLiteral("<table");
    const QString tableClose = QStringLiteral("</table>");
    const QString lineBreak = QStringLiteral("<br") + HTML_close;

    // Written line by line into one text: a list of the lines, each grown by its
    // break, costs an allocation per line.
    // Reserved for a break after every line, which no line exceeds: a guess that
    // falls short doubles the text, and on a note of megabytes the new block comes
    // fresh from the system, its every page faulting when first written.
    QString out;
    out.reserve(str.size() + (TextSearch::count(str, u'\n') + 1) * lineBreak.size());
    const QStringView all(str);
    bool inTable = false;
    for (qsizetype start = 0;;) {
        const qsizetype end = TextSearch::find(str, u'\n', start);
        const QStringView line = all.mid(start, (end < 0 ? str.size() : end) - start);
        if (start > 0)
            out += u'\n';
        out += line;
        bool breakLine = true;
        if (line.contains(tableOpen)) {
            // A table that also closes on this line leaves the lines after it alone:
            // only an opener after the line's last closer keeps the table going.
            inTable = line.lastIndexOf(tableOpen) > line.lastIndexOf(tableClose);
            breakLine = false;
        } else if (line.contains(tableClose)) {
            inTable = false;
            breakLine = false;
        } else if (holdsBlockMark(line)) {
            breakLine = false;
        } else if (inTable) {
            breakLine = false;
        }
        if (breakLine)
            out += lineBreak;
        ConversionBudget::progress(line.size() + 1);
        if (end < 0)
            break;
        start = end + 1;
    }
    str = out;
}
