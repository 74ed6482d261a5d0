#include "markup/markdown/abbreviationmarker.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using AbbreviationMarker::Abbreviation;

constexpr qsizetype unbounded = qsizetype(1) << 40;

// The abbreviations applied the plain way, one whole pass over the text each: the
// first uses spelled out, then every use outside of tags wrapped, each pass over
// the text the passes before it left.
QString replacedOutsideTags(const QString &text, const QString &find, const QString &replacement)
{
    QString out;
    qsizetype i = 0;
    bool closesAhead = true;
    while (i < text.size()) {
        if (text.at(i) == u'<' && closesAhead) {
            const qsizetype close = text.indexOf(u'>', i);
            if (close >= 0) {
                out += QStringView(text).mid(i, close + 1 - i);
                i = close + 1;
                continue;
            }
            closesAhead = false;
        }
        if (QStringView(text).mid(i).startsWith(find)) {
            out += replacement;
            i += find.size();
            continue;
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

QString markedOneByOne(QString text, const QList<Abbreviation> &abbreviations)
{
    for (const Abbreviation &a : abbreviations) {
        const QString opening = u"<abbr title=\""_qs + a.title + u"\">"_qs;
        text =
            replacedOutsideTags(text, u"[>"_qs + a.abbreviation + u']',
                                a.title + u' ' + opening + u'(' + a.abbreviation + u")</abbr>"_qs);
        text = replacedOutsideTags(text, a.abbreviation, opening + a.abbreviation + u"</abbr>"_qs);
    }
    return text;
}

TEST(AbbreviationMarker, FirstUseIsSpelledOutWithTheAbbreviationWrappedInside)
{
    EXPECT_EQ(AbbreviationMarker::marked(u"Use [>HTML] and HTML."_qs,
                                         {{u"HTML"_qs, u"Hyper Text Markup Language"_qs}},
                                         unbounded),
              u"Use Hyper Text Markup Language <abbr title=\"Hyper Text Markup Language\">(<abbr "
              "title=\"Hyper Text Markup Language\">HTML</abbr>)</abbr> and <abbr title=\"Hyper "
              "Text Markup Language\">HTML</abbr>."_qs);
}

TEST(AbbreviationMarker, LaterAbbreviationIsMarkedInsideTheWordsOfAnEarlierOne)
{
    EXPECT_EQ(AbbreviationMarker::marked(
                  u"[>bar] A"_qs, {{u"bar"_qs, u"BAR"_qs}, {u"A"_qs, u"Abbr"_qs}}, unbounded),
              u"B<abbr title=\"Abbr\">A</abbr>R <abbr title=\"BAR\">(<abbr "
              "title=\"BAR\">bar</abbr>)</abbr> <abbr title=\"Abbr\">A</abbr>"_qs);
    // An earlier abbreviation inside a later one's title is not: it was marked before
    // the title was put in.
    EXPECT_EQ(AbbreviationMarker::marked(u"[>B] A"_qs, {{u"A"_qs, u"x"_qs}, {u"B"_qs, u"A B"_qs}},
                                         unbounded),
              u"A <abbr title=\"A B\">B</abbr> <abbr title=\"A B\">(<abbr title=\"A "
              "B\">B</abbr>)</abbr> <abbr title=\"x\">A</abbr>"_qs);
}

TEST(AbbreviationMarker, TagsAreLeftAlone)
{
    EXPECT_EQ(AbbreviationMarker::marked(u"<span class=\"ID\">ID</span> [>ID] <a"_qs,
                                         {{u"ID"_qs, u"Identifier"_qs}}, unbounded),
              u"<span class=\"ID\"><abbr title=\"Identifier\">ID</abbr></span> Identifier <abbr "
              "title=\"Identifier\">(<abbr title=\"Identifier\">ID</abbr>)</abbr> <a"_qs);
}

// Random notes of a few letters, tags and first uses, with abbreviations of those
// letters whose titles begin with a letter no abbreviation holds: the one scan gives
// what the passes one by one give.
TEST(AbbreviationMarker, MarksAsTheAbbreviationsOneAfterAnother)
{
    QRandomGenerator random(7);
    const QStringList letters = {u"a"_qs, u"b"_qs, u"c"_qs};
    const auto word = [&](int longest) {
        QString w;
        for (int n = 1 + random.bounded(longest); n > 0; --n)
            w += letters.at(random.bounded(int(letters.size())));
        return w;
    };
    for (int round = 0; round < 3000; ++round) {
        QList<Abbreviation> abbreviations;
        QStringList used;
        for (int n = 1 + random.bounded(4); n > 0; --n) {
            const QString abbreviation = word(3);
            if (used.contains(abbreviation))
                continue;
            used.append(abbreviation);
            abbreviations.append({abbreviation, u"T"_qs + word(4) + u' ' + word(3)});
        }
        QString text;
        for (int n = random.bounded(12); n > 0; --n) {
            switch (random.bounded(4)) {
            case 0:
                text += u"[>"_qs + used.at(random.bounded(int(used.size()))) + u']';
                break;
            case 1:
                text += u"<"_qs + word(3) + u'>';
                break;
            case 2:
                text += u' ';
                break;
            default:
                text += word(4);
            }
        }
        ASSERT_EQ(AbbreviationMarker::marked(text, abbreviations, unbounded),
                  markedOneByOne(text, abbreviations))
            << qPrintable(text);
    }
}

TEST(AbbreviationMarker, UsesPastTheBoundStayAsWritten)
{
    const QString text = u"A A [>A] A"_qs;
    const QString wrapped = u"<abbr title=\"Alpha\">A</abbr>"_qs;
    const QString marked = AbbreviationMarker::marked(text, {{u"A"_qs, u"Alpha"_qs}},
                                                      text.size() + 2 * (wrapped.size() - 1));
    EXPECT_EQ(marked, wrapped + u' ' + wrapped + u" [>A] A"_qs);
}

// Titles that hold the first uses of the next abbreviation, each used many times: one
// level deeper per definition. Written out, the note would grow with the power of its
// length; it stays within its bound, and each title is looked at once.
TEST(AbbreviationMarker, NestedTitlesStayWithinTheBound)
{
    QList<Abbreviation> abbreviations;
    for (int k = 0; k < 200; ++k) {
        abbreviations.append({u"Q%1Q"_qs.arg(k), u"[>Q%1Q] [>Q%1Q] [>Q%1Q] [>Q%1Q]"_qs.arg(k + 1)});
    }
    const QString text = u"[>Q0Q] "_qs.repeated(20000);
    const qsizetype bound = 4 * text.size();
    const QString marked = AbbreviationMarker::marked(text, abbreviations, bound);
    EXPECT_LE(marked.size(), bound);
    EXPECT_TRUE(marked.endsWith(u"[>Q0Q] "_qs));
}

} // namespace
