#pragma once

// Generated texts that make pattern-based converters work hard: openers without
// closers, deep nesting, long runs of one delimiter, many candidates on one line,
// many lines, and random mixtures of all of these. Shared by the scaling test and
// the converter benchmarks, so that a family the test watches can be timed too.

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

namespace HostileTexts {

struct Family
{
    QString name;
    // A text of about `size` UTF-16 units (never much more than that).
    std::function<QString(qsizetype size)> make;
};

// The pieces the families are made of: the delimiters, openers and marks of the
// eight languages, alone and with a little text.
inline QStringList pieces()
{
    return {
        // brackets, links and images
        u"["_qs,
        u"]"_qs,
        u"[a"_qs,
        u"[a]"_qs,
        u"[a]("_qs,
        u"[a](u"_qs,
        u"]("_qs,
        u"!["_qs,
        u"![a]("_qs,
        u"[[a"_qs,
        u"[["_qs,
        u"]]"_qs,
        u"[a]: u"_qs,
        u"[a]:"_qs,
        u"[a][b]"_qs,
        u"[a] [b]"_qs,
        u"[^a]"_qs,
        u"[^a]: b"_qs,
        u"[#a]"_qs,
        u"[][#a]"_qs,
        u"[#a]: b"_qs,
        u"[>a]: b"_qs,
        u"[>(a) b]"_qs,
        u"[![a](b)](c)"_qs,
        u"[a::b]"_qs,
        u"[[a::b]]"_qs,
        u"[a::"_qs,
        u"[^ a::b]"_qs,
        u"[![a]!]"_qs,
        u"(a)[b]"_qs,
        u"{"_qs,
        u"{{"_qs,
        u"}}"_qs,
        u"{{TOC}}"_qs,
        u"{|"_qs,
        u"|}"_qs,
        u"("_qs,
        u")"_qs,
        u"(a"_qs,
        u"{[(<*_`"_qs,
        // angle brackets and tags
        u"<"_qs,
        u">"_qs,
        u"<a"_qs,
        u"<a>"_qs,
        u"</a>"_qs,
        u"<!--"_qs,
        u"-->"_qs,
        u"<![CDATA["_qs,
        u"<nowiki>"_qs,
        u"</nowiki>"_qs,
        u"<ref>"_qs,
        u"<ref>a</ref>"_qs,
        u"<references/>"_qs,
        u"<http://a.b>"_qs,
        u"<a@b.c>"_qs,
        u"<a@b"_qs,
        u"<p>"_qs,
        u"<pre>"_qs,
        // addresses and paths
        u"http://"_qs,
        u"http://a.b"_qs,
        u"https://en.wikipedia.org/a_b_c"_qs,
        u"http://a.b/%20c"_qs,
        u"a@b.c"_qs,
        u"a.png"_qs,
        u"a..png"_qs,
        u"."_qs,
        u"a.b"_qs,
        u"/a/b"_qs,
        // emphasis and inline marks
        u"*"_qs,
        u"**"_qs,
        u"*a"_qs,
        u"*a "_qs,
        u"_"_qs,
        u"__"_qs,
        u"_a "_qs,
        u"`"_qs,
        u"``"_qs,
        u"`a"_qs,
        u"~"_qs,
        u"~~"_qs,
        u"-"_qs,
        u"--"_qs,
        u"^"_qs,
        u"^^"_qs,
        u"??"_qs,
        u"+"_qs,
        u"++"_qs,
        u"%"_qs,
        u"%%"_qs,
        u"@"_qs,
        u"@@"_qs,
        u"@a"_qs,
        u"!"_qs,
        u"!a!"_qs,
        u"!a"_qs,
        u"\""_qs,
        u"\"a\":b"_qs,
        u"\"a\":"_qs,
        u"'"_qs,
        u"''"_qs,
        u"'''"_qs,
        u"="_qs,
        u"=="_qs,
        u"::"_qs,
        u":"_qs,
        u";"_qs,
        u"|"_qs,
        u"||"_qs,
        u"&"_qs,
        u"\\"_qs,
        u"\\*"_qs,
        u"ABC"_qs,
        u"2x3"_qs,
        // block marks and line starts
        u"#"_qs,
        u"# a"_qs,
        u"## a ##"_qs,
        u"#a"_qs,
        u"> "_qs,
        u"> a"_qs,
        u"1. a"_qs,
        u"- a"_qs,
        u"* a"_qs,
        u"+ a"_qs,
        u"\t"_qs,
        u"    a"_qs,
        u" "_qs,
        u"\ta"_qs,
        u"h2. a"_qs,
        u"p(a). b"_qs,
        u"p(((("_qs,
        u"p("_qs,
        u"bc. a"_qs,
        u"fn1. a"_qs,
        u"note#a. b"_qs,
        u"notelist."_qs,
        u"- a := b"_qs,
        u"|a|b|"_qs,
        u"| a | b |"_qs,
        u"|-"_qs,
        u"! a !! b"_qs,
        u"; a : b"_qs,
        u": a"_qs,
        u"::a"_qs,
        u"$ a"_qs,
        u"= a ="_qs,
        u"==a=="_qs,
        u"----"_qs,
        u"==="_qs,
        u"+code|a+"_qs,
        u"+quote:a+"_qs,
        u"+table+"_qs,
        u"+html+"_qs,
        u"+tableofcontents+"_qs,
        u"+showreferences+"_qs,
        // BBCode
        u"[url="_qs,
        u"[url=a]b"_qs,
        u"[url]"_qs,
        u"[color="_qs,
        u"[quote="_qs,
        u"[quote=a;b"_qs,
        u"[img]"_qs,
        u"[b]"_qs,
        u"[/b]"_qs,
        u"[list]"_qs,
        u"[*]"_qs,
        u"[h1]"_qs,
        u"[email="_qs,
        u"[table]"_qs,
        u"[code]"_qs,
    };
}

// `unit` repeated until the text reaches `size`.
inline QString repeated(const QString &unit, qsizetype size)
{
    QString text;
    text.reserve(size + unit.size());
    while (text.size() + unit.size() <= size)
        text += unit;
    return text;
}

// `open` n times, `core`, `close` n times.
inline QString nested(const QString &open, const QString &core, const QString &close,
                      qsizetype size)
{
    const qsizetype depth =
        std::max<qsizetype>(1, (size - core.size()) / (open.size() + close.size()));
    return open.repeated(depth) + core + close.repeated(depth);
}

// Lines of `prefix` repeated 1, 2, ... up to `maxDepth` times, then again from 1.
inline QString staircase(const QString &prefix, const QString &body, int maxDepth, qsizetype size)
{
    QString text;
    for (int depth = 1; text.size() < size; depth = depth % maxDepth + 1)
        text += prefix.repeated(depth) + body + u'\n';
    return text;
}

// Random pieces joined by random separators; the same seed gives the same text.
inline QString mixture(quint32 seed, const QStringList &from, qsizetype size)
{
    static const QStringList separators = {u""_qs,     u" "_qs,  u"x"_qs, u"\n"_qs,
                                           u"\n\n"_qs, u"a "_qs, u"\t"_qs};
    QRandomGenerator random(seed);
    QString text;
    while (text.size() < size) {
        text += from.at(random.bounded(int(from.size())));
        text += separators.at(random.bounded(int(separators.size())));
    }
    return text;
}

// The pieces that mean something at the start of a line or of a paragraph: their
// families also stand one per line and one per paragraph.
inline bool startsBlocks(const QString &piece)
{
    static const QStringList marks = {
        u"#"_qs,        u"# a"_qs,      u"## a ##"_qs,   u"> "_qs,       u"> a"_qs,
        u"1. a"_qs,     u"- a"_qs,      u"* a"_qs,       u"+ a"_qs,      u"\t"_qs,
        u"    a"_qs,    u"\ta"_qs,      u"h2. a"_qs,     u"p(a). b"_qs,  u"p(((("_qs,
        u"bc. a"_qs,    u"fn1. a"_qs,   u"note#a. b"_qs, u"- a := b"_qs, u"|a|b|"_qs,
        u"|-"_qs,       u"! a !! b"_qs, u"; a : b"_qs,   u": a"_qs,      u"::a"_qs,
        u"$ a"_qs,      u"= a ="_qs,    u"----"_qs,      u"==="_qs,      u"{|"_qs,
        u"|}"_qs,       u"[a]: u"_qs,   u"[^a]: b"_qs,   u"[#a]: b"_qs,  u"[>a]: b"_qs,
        u"["_qs,        u"]"_qs,        u"[a"_qs,        u"[["_qs,       u"!["_qs,
        u"`"_qs,        u"*"_qs,        u"_"_qs,         u"|"_qs,        u"<"_qs,
        u"+code|a+"_qs, u"+table+"_qs,  u"[url=a]b"_qs,  u"[*]"_qs,      u"[![a](b)](c)"_qs,
    };
    return marks.contains(piece);
}

// Every family: each piece run together on one line (block pieces also one per line
// and one per paragraph); nesting; staircases of depth; random mixtures.
inline QList<Family> families()
{
    QList<Family> all;
    for (const QString &piece : pieces()) {
        all.append({u"run of \"%1\""_qs.arg(piece),
                    [piece](qsizetype size) { return repeated(piece, size); }});
        if (!startsBlocks(piece))
            continue;
        all.append({u"lines of \"%1\""_qs.arg(piece),
                    [piece](qsizetype size) { return repeated(piece + u'\n', size); }});
        all.append({u"paragraphs of \"%1\""_qs.arg(piece),
                    [piece](qsizetype size) { return repeated(piece + u"\n\n"_qs, size); }});
    }
    const struct
    {
        const char16_t *open;
        const char16_t *core;
        const char16_t *close;
    } nestings[] = {
        {u"[", u"x", u"]"},
        {u"![", u"x", u"](u)"},
        {u"[", u"x", u"](u)"},
        {u"[![", u"a", u"](b)](c)"},
        {u"[[", u"x", u"]]"},
        {u"{{", u"x", u"}}"},
        {u"(", u"x", u")"},
        {u"<", u"x", u">"},
        {u"*", u"x", u"*"},
        {u"_", u"x", u"_"},
        {u"**", u"x", u"**"},
        {u"\"", u"x", u"\":u "},
        {u"[url=a]", u"x", u"[/url]"},
        {u"[b]", u"x", u"[/b]"},
        {u"@@", u"x", u"@@"},
        {u"==", u"x", u"=="},
        {u"'''", u"x", u"'''"},
        {u"> ", u"a", u""},
        {u"<nowiki>", u"x", u"</nowiki>"},
        {u"+quote:a+", u"x", u"+endquote+"},
        {u"==", u"r", u"=="},
    };
    for (const auto &n : nestings) {
        const QString open = QString::fromUtf16(n.open);
        const QString core = QString::fromUtf16(n.core);
        const QString close = QString::fromUtf16(n.close);
        all.append({u"nested \"%1%2%3\""_qs.arg(open, core, close),
                    [=](qsizetype size) { return nested(open, core, close, size); }});
    }
    const struct
    {
        const char16_t *prefix;
        const char16_t *body;
    } stairs[] = {{u">", u" a"}, {u"> ", u"a"},   {u"\t", u"- a"}, {u"\t", u"1. a"}, {u"#", u" a"},
                  {u"*", u" a"}, {u"\t", u"* a"}, {u"=", u"a"},    {u"(", u"a"},     {u":", u"a"}};
    for (const auto &s : stairs) {
        const QString prefix = QString::fromUtf16(s.prefix);
        const QString body = QString::fromUtf16(s.body);
        for (const int depth : {8, 64}) {
            all.append({u"staircase of \"%1\" before \"%2\" to %3"_qs.arg(prefix, body).arg(depth),
                        [=](qsizetype size) { return staircase(prefix, body, depth, size); }});
        }
    }
    // Quotes within quotes, one level deeper on every line and never back: each level
    // holds every deeper line.
    for (const auto &s : {stairs[0], stairs[1]}) {
        const QString prefix = QString::fromUtf16(s.prefix);
        const QString body = QString::fromUtf16(s.body);
        all.append({u"staircase of \"%1\" rising"_qs.arg(prefix), [=](qsizetype size) {
                        return staircase(prefix, body, std::numeric_limits<int>::max(), size);
                    }});
    }
    // Shapes of many candidates that the pieces alone do not make: references and
    // e-mail links one after another with a blank between, a table row of many
    // cells, heading marks run together, and a table of contents over thousands of
    // headings and references.
    for (const char16_t *unit : {u"[a][b] ", u"[#c][] ", u"<a@b.c> ", u"===h==="}) {
        const QString piece = QString::fromUtf16(unit);
        all.append({u"run of \"%1\""_qs.arg(piece),
                    [piece](qsizetype size) { return repeated(piece, size); }});
    }
    all.append({u"lines of \"===h===\""_qs,
                [](qsizetype size) { return repeated(u"===h===\n"_qs, size); }});
    all.append({u"table row of \"a|\""_qs,
                [](qsizetype size) { return u'|' + repeated(u"a|"_qs, size - 1); }});
    all.append({u"table of contents over headings and references"_qs, [](qsizetype size) {
                    const QString head = u"+tableofcontents+\n\n+showreferences+\n\n"_qs;
                    return head + repeated(u"# heading\n==a reference==\n"_qs, size - head.size());
                }});
    const QStringList from = pieces();
    for (quint32 seed = 1; seed <= 12; ++seed) {
        all.append({u"mixture %1"_qs.arg(seed),
                    [seed, from](qsizetype size) { return mixture(seed, from, size); }});
    }
    return all;
}

} // namespace HostileTexts
