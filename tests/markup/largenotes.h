#pragma once

// Large notes of real prose in each markup language, and the check that none of
// their text is lost in conversion. The prose is that of the help pages in
// resources/ (English and German), cut into sentences and laid out, section after
// section, with the headings, paragraphs, emphasis, links, lists, quotations and
// tables of the language; every section carries a word of its own, so that a loss
// can be placed. Shared by the suite (notes of a few MiB) and
// bench_large_notes_bench (4 and 8 MiB).

#include "markup/htmlentities.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace LargeNotes {

// The sentences of the help pages: markup, references, file names and addresses
// taken out, and only letters, digits, blanks and sentence punctuation kept, so
// that what a sentence says is text in every language.
inline const QStringList &sentences()
{
    static const QStringList list = [] {
        QStringList out;
        static const QRegularExpression tags(u"<[^>]*>"_qs);
        static const QRegularExpression notProse(u"[^\\p{L}\\p{N} .,;?]"_qs);
        // File names and addresses ("photo.jpg"): some languages make images of them.
        static const QRegularExpression dotted(u"\\S*\\.\\S+"_qs);
        static const QRegularExpression blanks(u"\\s+"_qs);
        for (const char *language : {"en", "de"}) {
            const QDir folder(QStringLiteral(LOREWICK_SOURCE_RESOURCES "/helpbook/") +
                              QLatin1String(language));
            for (const QString &name : folder.entryList({u"*.htm"_qs}, QDir::Files, QDir::Name)) {
                QFile file(folder.filePath(name));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                QString text = QString::fromUtf8(file.readAll());
                const qsizetype body = text.indexOf(u"<body"_qs);
                text = text.mid(std::max<qsizetype>(0, body));
                text.replace(tags, u" "_qs);
                text = HTMLEntities::removingHTMLEntities(text);
                text.replace(notProse, u" "_qs);
                text.replace(dotted, u" "_qs);
                text.replace(blanks, u" "_qs);
                for (QString sentence : text.split(u". "_qs, Qt::SkipEmptyParts)) {
                    sentence = sentence.trimmed();
                    // Not a sentence that begins with what a line start may take as a
                    // mark ("1." of a list, ":" of a definition).
                    while (!sentence.isEmpty() && !sentence.at(0).isLetter())
                        sentence.remove(0, 1);
                    if (sentence.count(u' ') >= 3)
                        out.append(sentence + u"."_qs);
                }
            }
        }
        return out;
    }();
    return list;
}

// A word of letters only that no sentence holds: "zq" and the number in letters.
inline QString token(qsizetype number)
{
    QString out = u"zq"_qs;
    do {
        out += QChar(char16_t(u'a' + number % 26));
        number /= 26;
    } while (number > 0);
    return out;
}

// The first `count` words of a sentence (at least one).
inline QString firstWords(const QString &sentence, int count)
{
    QStringList words = sentence.split(u' ', Qt::SkipEmptyParts);
    words = words.mid(0, std::max(1, count));
    QString out = words.join(u' ');
    while (!out.isEmpty() && !out.back().isLetterOrNumber())
        out.chop(1);
    return out.isEmpty() ? u"word"_qs : out;
}

// One section of a note: a heading, paragraphs with emphasis and a link, lists, a
// quotation and a table, in the language's own marks. `next` hands out sentences.
template <typename Next> QString section(const QString &language, qsizetype number, Next &&next)
{
    const QString tok = token(number);
    const QString heading = firstWords(next(), 4) + u" "_qs + tok;
    const QString strong = firstWords(next(), 2);
    const QString emphasis = firstWords(next(), 2);
    const QString linkText = firstWords(next(), 3);
    const QString url = u"https://example.org/page"_qs + QString::number(number);
    const QString first = next() + u" "_qs + next();
    const QString second = next() + u" "_qs + tok + u" "_qs + next();
    const QString third = next();
    const QString quote = next();
    QStringList items;
    for (int k = 0; k < 3; ++k)
        items.append(firstWords(next(), 6));
    QStringList cells;
    for (int k = 0; k < 4; ++k)
        cells.append(firstWords(next(), 3));

    if (language.contains(u"markdown"_qs)) {
        return u"## %1\n\n%2 Some *%3* and **%4** and a [%5](%6).\n\n"
               "- %7\n- %8\n- %9\n\n> %10\n\n%11\n\n"
               "1. %12\n2. %13\n\n| %14 | %15 |\n| --- | --- |\n| %16 | %17 |\n\n%18\n\n"_qs
                   .arg(heading, first, emphasis, strong, linkText, url, items[0], items[1],
                        items[2])
                   .arg(quote, second, items[0], items[1], cells[0], cells[1], cells[2], cells[3],
                        third);
    }
    if (language == u"textile") {
        // As real notes have them now and then: a table whose last cell is a link
        // (the address takes the closing "|" along), a line that begins with a dash,
        // a definition list.
        const QString lastRow = number % 5 == 3 ? u"|%16|\"%17\":%6|"_qs : u"|%16|%17|"_qs;
        QString extra;
        if (number % 7 == 2)
            extra = u"- %1\n\n"_qs.arg(firstWords(next(), 5));
        else if (number % 7 == 5)
            extra = u"- %1 := %2\n- %3 := %4\n\n"_qs.arg(firstWords(next(), 2), next(),
                                                         firstWords(next(), 2), next());
        return (u"h2. %1\n\n%2 Some _%3_ and *%4* and a \"%5\":%6 here.\n\n"
                "* %7\n* %8\n* %9\n\nbq. %10\n\n%11\n\n"
                "# %12\n# %13\n\n|%14|%15|\n"_qs +
                lastRow + u"\n\np. %18\n\n"_qs)
                   .arg(heading, first, emphasis, strong, linkText, url, items[0], items[1],
                        items[2])
                   .arg(quote, second, items[0], items[1], cells[0], cells[1], cells[2], cells[3],
                        third) +
               extra;
    }
    if (language == u"wikitext") {
        // Now and then a table whose "|}" was forgotten.
        const QString unclosed =
            number % 5 == 3
                ? u"{|\n|-\n| %1 || %2\n\n"_qs.arg(firstWords(next(), 2), firstWords(next(), 2))
                : QString();
        return (u"== %1 ==\n\n"_qs + unclosed +
                u"%2 Some ''%3'' and '''%4''' and a [%6 %5].\n\n"
                "* %7\n* %8\n* %9\n\n<blockquote>%10</blockquote>\n\n%11\n\n"
                "# %12\n# %13\n\n{|\n|-\n| %14 || %15\n|-\n| %16 || %17\n|}\n\n%18\n\n"_qs)
            .arg(heading, first, emphasis, strong, linkText, url, items[0], items[1], items[2])
            .arg(quote, second, items[0], items[1], cells[0], cells[1], cells[2], cells[3], third);
    }
    if (language == u"bbcode") {
        return u"[h2]%1[/h2]\n%2 Some [i]%3[/i] and [b]%4[/b] and a [url=%6]%5[/url].\n\n"
               "[list][*]%7[*]%8[*]%9[/list]\n[quote]%10[/quote]\n\n%11\n\n"
               "[list=1][*]%12[*]%13[/list]\n%14 %15 %16 %17\n\n%18\n\n"_qs
                   .arg(heading, first, emphasis, strong, linkText, url, items[0], items[1],
                        items[2])
                   .arg(quote, second, items[0], items[1], cells[0], cells[1], cells[2], cells[3],
                        third);
    }
    // Zephyl
    return u"# %1\n\n%2 Some ++%3++ and **%4** and a [%6::%5].\n\n"
           "* %7\n* %8\n* %9\n\n+quote+\n%10\n+endquote+\n\n%11\n\n"
           "1. %12\n2. %13\n\n+table+\n!!%14\n!!%15\n\n%16\n%17\n+endtable+\n\n%18\n\n"_qs
               .arg(heading, first, emphasis, strong, linkText, url, items[0], items[1], items[2])
               .arg(quote, second, items[0], items[1], cells[0], cells[1], cells[2], cells[3],
                    third);
}

// A note of about `size` characters in the language. The sentences go round in a
// different order each time, so that no two stretches of the note are the same.
inline QString note(const QString &language, qsizetype size)
{
    const QStringList &all = sentences();
    qsizetype at = 0;
    qsizetype round = 0;
    const auto next = [&]() -> QString {
        if (all.isEmpty())
            return u"No help pages were found."_qs;
        const qsizetype stride = 1 + 2 * (round % 7); // odd, so every sentence comes
        const QString &s = all.at((at * stride + round) % all.size());
        if (++at == all.size()) {
            at = 0;
            ++round;
        }
        return s;
    };
    QString text;
    text.reserve(size + 4096);
    for (qsizetype number = 0; text.size() < size; ++number)
        text += section(language, number, next);
    return text;
}

// The words of a text: runs of two or more letters, counted.
inline QHash<QString, qsizetype> words(const QString &text)
{
    QHash<QString, qsizetype> counts;
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !data[i].isLetter())
            ++i;
        const qsizetype begin = i;
        while (i < n && data[i].isLetter())
            ++i;
        if (i - begin >= 2)
            ++counts[QString(data + begin, i - begin)];
    }
    return counts;
}

struct Loss
{
    qsizetype words = 0;         // words of the note
    qsizetype missing = 0;       // of those, not in the HTML
    QString firstMissingSection; // the token of the first section with a missing word
    QStringList examples;        // a few missing words
    double keptPercent() const
    {
        return words == 0 ? 100.0 : 100.0 * double(words - missing) / double(words);
    }
};

// Every word of the note must be in the text of the HTML (tags taken out,
// character references read), at least as often: the marks are not words. With
// `attributesCount`, words in the tags count too (for notes whose marks move text
// into attributes, as link titles); they also hide a loss where a word is copied
// into an attribute, so the generated notes are checked without.
inline Loss lostWords(const QString &note, const QString &html, bool attributesCount = false)
{
    const QHash<QString, qsizetype> in = words(note);
    // An inline tag goes without a trace (a span may cut a word: "<span
    // class="caps">BBC</span>ode"), any other tag leaves a blank.
    static const QStringList inlineTags = {u"a"_qs,    u"span"_qs, u"em"_qs,   u"strong"_qs,
                                           u"b"_qs,    u"i"_qs,    u"u"_qs,    u"ins"_qs,
                                           u"del"_qs,  u"s"_qs,    u"sup"_qs,  u"sub"_qs,
                                           u"code"_qs, u"abbr"_qs, u"cite"_qs, u"font"_qs};
    QString untagged;
    untagged.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html.at(i) == u'<') {
            const qsizetype close = html.indexOf(u'>', i);
            if (close > i) {
                qsizetype nameEnd = i + 1 + (html.at(i + 1) == u'/' ? 1 : 0);
                const qsizetype nameStart = nameEnd;
                while (nameEnd < close && html.at(nameEnd).isLetterOrNumber())
                    ++nameEnd;
                const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
                if (!inlineTags.contains(name))
                    untagged += u' ';
                i = close;
                continue;
            }
        }
        untagged += html.at(i);
    }
    const QHash<QString, qsizetype> plain = words(HTMLEntities::removingHTMLEntities(untagged));
    const QHash<QString, qsizetype> tagged = attributesCount
                                                 ? words(HTMLEntities::removingHTMLEntities(html))
                                                 : QHash<QString, qsizetype>();
    const auto outValue = [&tagged, &plain](const QString &word) {
        return std::max(tagged.value(word), plain.value(word));
    };
    Loss loss;
    for (auto it = in.cbegin(); it != in.cend(); ++it) {
        // The marks and addresses of the note are not its text.
        static const QStringList marks = {
            u"https"_qs,    u"example"_qs,    u"org"_qs,   u"page"_qs,     u"bq"_qs,
            u"url"_qs,      u"list"_qs,       u"quote"_qs, u"endquote"_qs, u"table"_qs,
            u"endtable"_qs, u"blockquote"_qs, u"h2"_qs};
        if (marks.contains(it.key()))
            continue;
        loss.words += it.value();
        const qsizetype kept = outValue(it.key());
        if (kept < it.value()) {
            loss.missing += it.value() - kept;
            if (loss.examples.size() < 8)
                loss.examples.append(it.key());
        }
    }
    // The first section whose own word is gone.
    for (qsizetype number = 0;; ++number) {
        const QString tok = token(number);
        if (!in.contains(tok))
            break;
        if (outValue(tok) < in.value(tok)) {
            loss.firstMissingSection = tok;
            break;
        }
    }
    return loss;
}

} // namespace LargeNotes
