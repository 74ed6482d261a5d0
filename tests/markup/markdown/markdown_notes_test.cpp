// The footnote and citation passes of MultiMarkdown: their first, plain form (kept
// here as the reference) took time and made HTML growing with the square of some
// notes (lines holding definitions within them, very many references to a long
// definition). Every note converts as it did, except that the list of notes stops
// repeating a long definition once it outgrows the note.

#include "markup/markdown/markdownconverter.h"
#include "markup/zephyl/firstoccurrencereplacer.h"
#include "platform/log.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool holdsShort(const QString &text, QStringView needle)
{
    return text.contains(needle);
}

QString trimBlanks(QStringView text)
{
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start).toString();
}

// MultiMarkdown with the original footnote and citation passes.
class OriginalNotesConverter : public MarkdownConverter
{
public:
    explicit OriginalNotesConverter(const QString &text)
        : MarkdownConverter(text, MarkdownFlavour::multiMarkdown())
    {
    }

protected:
    void performFootNotes() override;
    void performBibliography() override;
};

void OriginalNotesConverter::performFootNotes()
{
    // Definitions and references both begin with "[^".
    if (!holdsShort(str, u"[^"))
        return;
    QHash<QString, QString> definitions;
    QList<RangeReplacement> removals;
    const qsizetype n = str.size();
    for (const RegexMatch &m : matchesForPattern(QStringLiteral("\\[\\^(.*?)\\]\\:(.*?)\\n"))) {
        const QString firstLine = m.captured(0);
        QString continuation;
        qsizetype lastCopied = -1;
        for (qsizetype j = m.range(0).end() - 1; j < n; ++j) {
            const QChar c = str.at(j);
            if (isLineBreak(c)) {
                if (n - j <= 2 || QStringView(str).mid(j, 2) == u"\n\n" ||
                    QStringView(str).mid(j, 3) == u"\n[^")
                    break;
                continue;
            }
            continuation += c;
            lastCopied = j;
        }
        const TextRange source{m.range(0).location,
                               (lastCopied >= 0 ? lastCopied + 1 : m.range(0).end()) -
                                   m.range(0).location};
        removals.append({source, QString()});
        const QStringList pieces = (firstLine + continuation).split(QStringLiteral("]:"));
        if (pieces.size() >= 2)
            definitions.insert(pieces.at(0).mid(2), pieces.at(1));
    }
    replaceRangesInWorkingText(std::move(removals));

    const QList<RegexMatch> references = matchesForPattern(QStringLiteral("\\[\\^(.*?)\\]"));
    if (references.isEmpty())
        return;
    QList<RangeReplacement> replacements;
    if (definitions.isEmpty()) {
        for (const RegexMatch &m : references)
            replacements.append({m.range(0), QString()});
        replaceRangesInWorkingText(std::move(replacements));
        return;
    }
    QString items;
    qsizetype number = 1;
    for (const RegexMatch &m : references) {
        const QString reference = m.captured(0);
        const QString label = reference.mid(2, reference.size() - 3);
        const auto found = definitions.constFind(label);
        if (found == definitions.cend())
            continue;
        const QString num = QString::number(number);
        items +=
            QStringLiteral("\t<li id=\"fn:") + num + QStringLiteral("\">\n\t\t<p>") + *found +
            QStringLiteral(" <a href=\"") + hashStart() + QStringLiteral("fnref:") + num +
            hashEnd() +
            QStringLiteral("\" title=\"return to article\" class=\"reversefootnote\">&#160;&#8617;"
                           "</a></p>\n\t</li>\n");
        replacements.append({m.range(0), QStringLiteral("<a href=\"") + hashStart() +
                                             QStringLiteral("fn:") + num + hashEnd() +
                                             QStringLiteral("\" id=\"fnref:") + num +
                                             QStringLiteral("\" title=\"see footnote\" "
                                                            "class=\"footnote\"><sup>") +
                                             num + QStringLiteral("</sup></a>")});
        ++number;
    }
    replaceRangesInWorkingText(std::move(replacements));
    if (!items.isEmpty()) {
        str += QStringLiteral("\n\n<div class=\"footnotes\">\n<hr") + HTML_close +
               QStringLiteral("\n<ol>\n") + items + QStringLiteral("</ol>\n</div>");
    }
}

void OriginalNotesConverter::performBibliography()
{
    // Definitions begin with "[#", references hold "][#".
    if (!holdsShort(str, u"[#"))
        return;
    QHash<QString, QString> definitions;
    QList<RangeReplacement> removals;
    const qsizetype n = str.size();
    for (const RegexMatch &m : matchesForPattern(QStringLiteral("\\[\\#(.*?)\\]\\:(.*?)\\n"))) {
        const QString firstLine = m.captured(0);
        QString continuation;
        qsizetype lastCopied = -1;
        const qsizetype after = m.range(0).end();
        if (after < n && !isLineBreak(str.at(after))) {
            for (qsizetype j = after; j < n; ++j) {
                const QChar c = str.at(j);
                if (isLineBreak(c)) {
                    if (n - j <= 2 || QStringView(str).mid(j, 2) == u"\n\n" ||
                        QStringView(str).mid(j, 2) == u"\n[")
                        break;
                    continue;
                }
                if (c == u'[')
                    break;
                continuation += c;
                lastCopied = j;
            }
        }
        const TextRange source{m.range(0).location,
                               (lastCopied >= 0 ? lastCopied + 1 : after) - m.range(0).location};
        removals.append({source, QStringLiteral("\n")});
        const QString joined = firstLine + continuation;
        Log::message(QStringLiteral("TheFootnoteDestinationString %1").arg(joined));
        const QStringList pieces = joined.split(QStringLiteral("]: "));
        if (pieces.size() >= 2)
            definitions.insert(pieces.at(0).mid(2), pieces.at(1));
        else
            Log::message(QStringLiteral("Hier haben wir einen Fehler gemacht %1").arg(joined));
    }
    replaceRangesInWorkingText(std::move(removals));

    const QList<RegexMatch> references =
        matchesForPattern(QStringLiteral("\\[(.*?)\\]\\[\\#(.*?)\\]"));
    if (references.isEmpty())
        return;
    // Each reference text, in the order they stand, takes every occurrence of itself
    // (letter case ignored) that no earlier one has taken: a link in place of each,
    // or nothing when the note defines no citation at all. So identical references
    // share one number, and a reference text that also stands inside a longer match
    // (the footnote definition after "[^n]: ") is replaced there too. The
    // occurrences are those of the text before the pass writes anything.
    const auto folded = [](const QString &text) {
        QString out = text;
        for (QChar &c : out)
            c = c.toCaseFolded();
        return out;
    };
    const QString foldedText = folded(str);
    QStringList texts;
    for (const RegexMatch &m : references)
        texts.append(folded(m.captured(0)));
    // The search takes a pass over the text per distinct length of reference text;
    // a note with references of very many lengths (no citations anyone writes) is
    // served by the places the references were found at instead.
    QSet<qsizetype> lengths;
    for (const QString &text : std::as_const(texts))
        lengths.insert(text.size());
    QHash<QString, std::vector<qsizetype>> places;
    if (lengths.size() <= 32) {
        places = FirstOccurrenceReplacer::occurrences(foldedText, texts);
    } else {
        for (qsizetype i = 0; i < references.size(); ++i)
            places[texts.at(i)].push_back(references.at(i).range(0).location);
    }
    std::map<qsizetype, qsizetype> taken; // start -> end
    const auto overlapsTaken = [&taken](qsizetype start, qsizetype end) {
        auto after = taken.upper_bound(start);
        if (after != taken.end() && after->first < end)
            return true;
        return after != taken.begin() && std::prev(after)->second > start;
    };
    QList<RangeReplacement> replacements;
    QSet<QString> done;
    QString items;
    qsizetype number = 1;
    for (qsizetype i = 0; i < references.size(); ++i) {
        const QString reference = references.at(i).captured(0);
        const QString key = texts.at(i);
        if (done.contains(key))
            continue;
        QString link;
        const QString *definition = nullptr;
        if (!definitions.isEmpty()) {
            const QStringList pieces = reference.split(QStringLiteral("][#"));
            const QString citation = pieces.value(1).chopped(pieces.value(1).isEmpty() ? 0 : 1);
            const QString locator = trimBlanks(pieces.value(0).mid(1));
            const auto found = definitions.constFind(citation);
            if (found == definitions.cend())
                continue;
            definition = &found.value();
            const QString num = QString::number(number);
            link = QStringLiteral("<a href=\"#cn:") + num + QStringLiteral("\" id=\"cnref:") + num +
                   QStringLiteral("\" title=\"see citation\" class=\"citation\">(") +
                   (locator.isEmpty() ? num : locator + QStringLiteral(", ") + num) +
                   QStringLiteral(")</a>");
        }
        done.insert(key);
        qsizetype count = 0;
        qsizetype lastEnd = -1;
        for (const qsizetype start : places.value(key)) {
            const qsizetype end = start + key.size();
            if (start < lastEnd || overlapsTaken(start, end))
                continue;
            taken.emplace(start, end);
            lastEnd = end;
            replacements.append({TextRange{start, key.size()}, link});
            ++count;
        }
        if (!definition || count == 0)
            continue;
        const QString num = QString::number(number);
        items +=
            QStringLiteral("<li id=\"cn:") + num + QStringLiteral("\">") + *definition +
            QStringLiteral("<a href=\"#cnref:") + num +
            QStringLiteral("\" title=\"return to body\" class=\"reversecitation\">&#160;&#8617;"
                           "</a></li>");
        ++number;
    }
    replaceRangesInWorkingText(std::move(replacements));
    if (!items.isEmpty()) {
        str += QStringLiteral("\n\n<div class=\"cituation\">\n<hr") + HTML_close +
               QStringLiteral("\n<ol>\n") + items + QStringLiteral("</ol>\n</div>");
    }
}

QString converted(const QString &text)
{
    return MarkdownConverter(text, MarkdownFlavour::multiMarkdown()).transform();
}

QString original(const QString &text)
{
    return OriginalNotesConverter(text).transform();
}

// Notes made of the lines people write around footnotes and citations: definitions
// at line starts with continuation lines, references in text, repeated labels,
// blank lines. Definitions never begin within a line here.
QString ordinaryNote(QRandomGenerator &random)
{
    static const QStringList lines = {
        u"[^a]: First note"_qs,
        u"[^b]:Second note"_qs,
        u"[^a]: Defined again"_qs,
        u"[^long]: A note with *emphasis*"_qs,
        u"\tcontinued here"_qs,
        u"    and here"_qs,
        u"more of the paragraph"_qs,
        u"Text with a mark[^a] and another[^b]."_qs,
        u"Twice[^a] and[^a] again"_qs,
        u"Unknown[^zz] mark"_qs,
        u"[#k]: Someone, *A Book*, 1999"_qs,
        u"[#j]: Else, 2001"_qs,
        u"[#k]: Redefined"_qs,
        u"A claim[][#k] and [p. 4][#k] and [][#j]."_qs,
        u"The same claim[][#k] once more, [P. 4][#K] in capitals"_qs,
        u"Cited[][#none] unknown"_qs,
        u"A plain line"_qs,
        u"# A heading"_qs,
        u"* an item[^b]"_qs,
        u"[link](http://example.org) text"_qs,
        u"x [^b]: a definition within a line"_qs,
        u"two [^a]: in [^b]: one line"_qs,
        u"ends in a bracket]"_qs,
        u": begins with a colon"_qs,
        u"see [#j]: within a line"_qs,
    };
    static const QStringList separators = {u"\n"_qs, u"\n"_qs, u"\n\n"_qs};
    QString note;
    const int count = 1 + random.bounded(14);
    for (int i = 0; i < count; ++i) {
        note += lines.at(random.bounded(int(lines.size())));
        note += separators.at(random.bounded(int(separators.size())));
    }
    return note;
}

TEST(MarkdownNotesTest, OrdinaryNotesConvertAsTheOriginalPassesDid)
{
    LogCapture log;
    QRandomGenerator random(20261215);
    for (int i = 0; i < 1500; ++i) {
        const QString note = ordinaryNote(random);
        ASSERT_EQ(converted(note), original(note)) << "note:\n" << note.toStdString();
    }
}

// Definitions within the lines of other definitions, in the arrangements of line
// ends and blank lines that decide where each one ends.
TEST(MarkdownNotesTest, DefinitionsWithinLinesConvertAsBefore)
{
    LogCapture log;
    const char *const notes[] = {
        "Text[^a] and[^b].\n\n[^a]: one x [^b]: two\n\nAfter.",
        "Text[^a] and[^b].\n\n[^a]: one\nx [^b]: two\nmore\n\nAfter.",
        "Text[^a] and[^b].\n\n[^a]: one\nx [^b]: two\n\nAfter.",
        "Text[^a] and[^b].\n\n[^a]: one\nx [^b]:\n\nAfter.",
        "Text[^a] and[^b].\n\n[^a]: one]\n:two\nx [^b]: three\n[^c]: four\n\nEnd",
        "Text[^a][^b][^c]\n\n[^a]: 1\ny [^b]: 2\nz [^c]: 3\nrest\n[^d]: 4\n\nEnd",
        "[^a]: x\ny [^b]: y",
        "[^a]: x\ny [^b]: y\n",
    };
    for (const char *note : notes) {
        const QString text = QString::fromUtf8(note);
        EXPECT_EQ(converted(text), original(text)) << note;
    }
}

// The pathological notes: their HTML grows with the note, not with its square.
TEST(MarkdownNotesTest, PathologicalNotesGiveHtmlInProportionToTheNote)
{
    LogCapture log;
    // Each line continues the definition before it and begins another.
    QString chained = u"Text"_qs;
    for (int i = 0; i < 2000; ++i)
        chained += u"[^%1]"_qs.arg(i);
    chained += u"\n\n[^0]: first\n"_qs;
    for (int i = 1; i < 2000; ++i)
        chained += u"and [^%1]: note %1\n"_qs.arg(i);

    const QString longNote = u"[^a]: "_qs + u"word "_qs.repeated(4000) + u"\n\n"_qs;
    const QString manyFootnoteUses = u"x[^a] "_qs.repeated(4000) + u"\n\n"_qs + longNote;
    const QString manyCitations = [] {
        QString text = u"[#k]: "_qs + u"word "_qs.repeated(4000) + u"\n\n"_qs;
        for (int i = 0; i < 4000; ++i)
            text += u"[p. %1][#k] "_qs.arg(i);
        return text;
    }();

    // An abbreviation with a long title, used very often.
    const QString manyAbbreviations =
        u"[>ab]: "_qs + u"title "_qs.repeated(2000) + u"\n\n"_qs + u"ab "_qs.repeated(20000);

    const QString manyFirstUses =
        u"[>ab]: "_qs + u"title "_qs.repeated(2000) + u"\n\n"_qs + u"[>ab] "_qs.repeated(20000);

    for (const QString &note :
         {chained, manyFootnoteUses, manyCitations, manyAbbreviations, manyFirstUses}) {
        const QString html = converted(note);
        EXPECT_LT(html.size(), 20 * note.size()) << note.left(80).toStdString();
    }
    // Every reference still links somewhere: none is left as written.
    EXPECT_FALSE(converted(manyFootnoteUses).contains(u"[^a]"_qs));
    EXPECT_FALSE(converted(manyCitations).contains(u"[#k]"_qs));
    EXPECT_EQ(converted(chained), original(chained));
    // The first uses of the abbreviation are marked; the note does not explode.
    EXPECT_GT(converted(manyAbbreviations).count(u"<abbr title=\"title"_qs), 10);
}

// Abbreviations in an ordinary note mark every use, also next to an unclosed "<".
TEST(MarkdownNotesTest, AbbreviationsMarkEveryUse)
{
    LogCapture log;
    const QString html = converted(u"[>HTML]: Hyper Text Markup Language\n\nHTML a HTML "
                                   u"and <i>HTML</i> x < HTML"_qs);
    EXPECT_EQ(html.count(u"<abbr title=\"Hyper Text Markup Language\">HTML</abbr>"_qs), 4)
        << html.toStdString();
    // A use written in brackets spells the title out, every copy of it.
    const QString spelled =
        converted(u"[>W3C]: World Wide Web Consortium\n\nThe [>W3C] and [>W3C]."_qs);
    EXPECT_EQ(spelled.count(u"World Wide Web Consortium <abbr title=\"World Wide Web "
                            u"Consortium\">("_qs),
              2)
        << spelled.toStdString();
}

} // namespace
