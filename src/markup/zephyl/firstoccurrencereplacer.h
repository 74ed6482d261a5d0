#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

// The Zephyl passes record pieces of the note and then, one piece after another,
// replace the first occurrence of each piece's text by its placeholder token.
// Done literally that costs a search and a move of the text's tail per piece, so
// a long note with thousands of links took seconds. This gives the same text in
// about linear time.
class FirstOccurrenceReplacer
{
public:
    using Replacements = QList<std::pair<QString, QString>>; // search text, token

    // Replaces, for each pair in order, the first occurrence of its search text in
    // the text as the earlier pairs left it by its token (a text no longer there is
    // skipped). Every token is "%%" + tokenWord + a number + "%%", as the passes
    // make them; when a search text could meet such a token, the pairs are
    // replaced one at a time, as written.
    static void replace(QString &text, const Replacements &replacements, QStringView tokenWord);

    // The same for replacements of any form: `mayMeetAReplacement` tells whether a
    // search text could occur inside, across or around a replacement once that is
    // written (true sends all pairs the slow way).
    static void replace(QString &text, const Replacements &replacements,
                        const std::function<bool(const QString &search)> &mayMeetAReplacement);

    // Every occurrence (overlapping ones too) of each non-empty string in the
    // text, in text order, by string.
    static QHash<QString, std::vector<qsizetype>> occurrences(const QString &text,
                                                              const QStringList &strings);

    // Whether an occurrence of `search` could lie inside or across a token made
    // from `tokenWord`.
    static bool mayMeetToken(const QString &search, QStringView tokenWord);
};
