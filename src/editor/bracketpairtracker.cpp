#include "editor/bracketpairtracker.h"

namespace {
// With automatic quotation marks on, the typed straight mark arrives as a curly one.
bool isDoubleQuotationMark(const QString &typed)
{
    static const QString marks = QStringLiteral("\"\u201C\u201D\u201E");
    return typed.size() == 1 && marks.contains(typed.at(0));
}
} // namespace

void BracketPairTracker::pairInserted(qsizetype open, qsizetype close, const QString &closing,
                                      const QString &typedClose)
{
    if (open < 0 || close <= open || closing.isEmpty())
        return;
    // A pair typed where no tracked pair holds the caret starts afresh.
    selectionChanged(close, 0);
    pairs_.append({open, close, closing, typedClose});
}

void BracketPairTracker::contentsChanged(qsizetype position, qsizetype removed, qsizetype added)
{
    if (removed == added)
        return;
    const qsizetype delta = added - removed;
    const qsizetype end = position + removed;
    QList<Pair> kept;
    for (Pair pair : std::as_const(pairs_)) {
        if (end <= pair.open) {
            pair.open += delta;
            pair.close += delta;
        } else if (position > pair.open && end <= pair.close) {
            pair.close += delta;
        } else {
            continue; // a mark of the pair was replaced or deleted
        }
        kept.append(pair);
    }
    pairs_ = kept;
}

void BracketPairTracker::selectionChanged(qsizetype location, qsizetype length)
{
    if (length > 0) {
        pairs_.clear();
        return;
    }
    // Pairs nest, so the caret leaves the inner ones first.
    while (!pairs_.isEmpty() && (location <= pairs_.last().open || location > pairs_.last().close))
        pairs_.removeLast();
}

qsizetype BracketPairTracker::stepOver(const QString &text, qsizetype location, qsizetype length,
                                       const QString &typed) const
{
    if (pairs_.isEmpty() || length != 0 || typed.isEmpty())
        return -1;
    const Pair &pair = pairs_.last();
    if (location != pair.close)
        return -1;
    const bool closes = typed == pair.closing || typed == pair.typedClose ||
                        (isDoubleQuotationMark(pair.typedClose) && isDoubleQuotationMark(typed));
    if (!closes || QStringView(text).mid(location, pair.closing.size()) != pair.closing)
        return -1;
    return location + pair.closing.size();
}
