#include "editor/lineindex.h"

#include <algorithm>

void LineIndex::invalidateLineIndicesFromCharacterIndex(qsizetype characterIndex)
{
    invalidCharacterIndex_ =
        std::min(invalidCharacterIndex_, std::max<qsizetype>(0, characterIndex));
}

const QList<qsizetype> &LineIndex::lineIndices(const QString &text)
{
    if (!isValid())
        calculateLines(text);
    return lineIndices_;
}

bool LineIndex::isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

qsizetype LineIndex::endOfLine(const QString &text, qsizetype start)
{
    const qsizetype n = text.size();
    for (qsizetype i = std::max<qsizetype>(0, start); i < n; ++i) {
        if (!isLineBreak(text.at(i)))
            continue;
        if (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            return i + 2;
        return i + 1;
    }
    return n;
}

void LineIndex::calculateLines(const QString &text)
{
    const qsizetype n = text.size();
    // Start one character before the change: typing a line feed right after a
    // carriage return joins the two into one break, which moves the end of the line
    // before the change.
    const qsizetype from = invalidCharacterIndex_ == valid
                               ? n
                               : std::max<qsizetype>(0, std::min(invalidCharacterIndex_, n) - 1);
    qsizetype line = lineIndices_.isEmpty() ? 0 : lineNumberForCharacterIndex(from);
    qsizetype position = lineIndices_.isEmpty() ? 0 : lineIndices_.at(line);
    if (position > n) {
        line = 0;
        position = 0;
    }
    while (position < n) {
        if (line < lineIndices_.size())
            lineIndices_[line] = position;
        else
            lineIndices_.append(position);
        position = endOfLine(text, position);
        ++line;
    }
    lineIndices_.resize(line);
    if (lineIndices_.isEmpty())
        lineIndices_.append(0);
    else if (n > 0 && isLineBreak(text.at(n - 1)) && lineIndices_.constLast() != n)
        lineIndices_.append(n);
    invalidCharacterIndex_ = valid;
}

bool LineIndex::followEdit(const QString &text, qsizetype position, qsizetype removed,
                           qsizetype added)
{
    if (!isValid() || lineIndices_.isEmpty() || position < 0 || removed < 0 || added < 0 ||
        position + added > text.size())
        return false;
    // A carriage return next to the edit may join with a line feed or part from it.
    if (position > 0 && text.at(position - 1) == u'\r')
        return false;
    // Where lines started inside the replaced span, and where they start inside the
    // new one, both from the edit's position: the edit is followed only when they
    // are the same.
    qsizetype after = std::upper_bound(lineIndices_.cbegin(), lineIndices_.cend(), position) -
                      lineIndices_.cbegin();
    QList<qsizetype> before;
    for (; after < lineIndices_.size() && lineIndices_.at(after) <= position + removed; ++after)
        before.append(lineIndices_.at(after) - position);
    QList<qsizetype> now;
    for (qsizetype i = position; i < position + added; ++i) {
        if (text.at(i) == u'\r')
            return false;
        if (isLineBreak(text.at(i)))
            now.append(i + 1 - position);
    }
    if (before != now)
        return false;
    const qsizetype shift = added - removed;
    if (shift != 0) {
        for (qsizetype i = after; i < lineIndices_.size(); ++i)
            lineIndices_[i] += shift;
    }
    return true;
}

qsizetype LineIndex::lineNumberForCharacterIndex(qsizetype characterIndex) const
{
    return lineNumberForCharacterIndex(lineIndices_, characterIndex);
}

qsizetype LineIndex::lineNumberForCharacterIndex(const QList<qsizetype> &starts,
                                                 qsizetype characterIndex)
{
    qsizetype left = 0;
    qsizetype right = starts.size();
    while (right - left > 1) {
        const qsizetype mid = (left + right) / 2;
        const qsizetype start = starts.at(mid);
        if (characterIndex < start)
            right = mid;
        else if (characterIndex > start)
            left = mid;
        else
            return mid;
    }
    return left;
}
