#pragma once

#include "editor/batchreplacerule.h"
#include "editor/textrewrite.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// One hit of a rule in the text: the rule's two texts and where the hit lies
// (UTF-16 positions of the text that was searched).
struct BatchReplaceMatch
{
    QString search;
    QString replace;
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype rule = 0; // the rule's place in the list

    bool operator==(const BatchReplaceMatch &other) const = default;
};

// The text work of batch replace, without an editor. Rules match their search text
// literally and case-sensitively; a rule whose search is empty finds nothing.
class BatchReplaceEngine
{
public:
    // Every hit of every rule, by location; hits at one location keep the rules'
    // order. One rule's hits never overlap; different rules' may. With a limit of 0
    // or more, only the first `limit` hits by location.
    static QList<BatchReplaceMatch>
    findMatches(const QString &text, const QList<BatchReplaceRule> &rules, qsizetype limit = -1);

    // Each rule in turn replaces all its hits in the result of the rules before it:
    // the text after all of them, and which ranges of `text` became which of it. A
    // hit of a later rule that takes in text an earlier one put in makes one range
    // of the two. With `cancelled` set meanwhile, what comes back is to be dropped.
    static TextRewrite rewriteAll(const QString &text, const QList<BatchReplaceRule> &rules,
                                  const std::atomic<bool> *cancelled = nullptr);

    // What the hit is to be replaced by, if the text still holds its search text
    // there; nothing when the text changed under the hit since it was found.
    static std::optional<QString> replacementFor(const QString &text,
                                                 const BatchReplaceMatch &match);
};
