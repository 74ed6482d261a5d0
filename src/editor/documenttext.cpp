/*
 * Keeps a copy of a QTextDocument's plain text in step with it through contentsChange, patching
 * only the changed span and falling back to a full read when the reported counts don't add up.
 * follow() switches documents, text() reads lazily, and the change counter tells callers when a
 * copy they took is stale.
 */
#include "editor/documenttext.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

void DocumentText::follow(QTextDocument *document, const QString *known)
{
    disconnect(following_);
    // Switching is counted too, so a text taken from the previous document no longer matches the
    // count.
    ++changes_;
    document_ = document;
    text_ = known ? *known : QString();
    valid_ = known != nullptr;
    if (document)
        following_ =
            connect(document, &QTextDocument::contentsChange, this, &DocumentText::changed);
}

QString DocumentText::text() const
{
    if (!document_)
        return {};
    const qsizetype size = document_->characterCount() - 1;
    // characterCount() includes the final paragraph separator, hence the -1; a copy whose length
    // differs from the document's is read again.
    if (!valid_ || text_.size() != size) {
        text_ = textOfRange(document_, 0, size);
        valid_ = true;
    }
    return text_;
}

QString DocumentText::textOfRange(const QTextDocument *document, qsizetype from, qsizetype to)
{
    QString text;
    text.reserve(to - from);
    // For "ab\ncd" and [1, 4), the first block gives "b" and its break "\n", the second gives "c",
    // and the loop stops at separator 5 ≥ 4, giving "b\nc"; no "\n" follows the last block.
    for (QTextBlock block = document->findBlock(int(from)); block.isValid() && from < to;
         block = block.next()) {
        const qsizetype position = block.position();
        const QString line = block.text();
        const qsizetype start = from - position;
        const qsizetype end = std::min<qsizetype>(to - position, line.size());
        if (end > start)
            text += QStringView(line).mid(start, end - start);
        const qsizetype separator = position + line.size();
        if (separator >= to || !block.next().isValid())
            break;
        text += QLatin1Char('\n');
        from = separator + 1;
    }
    return text;
}

void DocumentText::changed(int position, int removed, int added)
{
    ++changes_;
    if (!valid_)
        return; // read whole when next asked for
    // A change that takes in the document's last break reports it too: the counts
    // are held to the texts before and after.
    const qsizetype size = document_->characterCount() - 1;
    const qsizetype oldSize = text_.size();
    const qsizetype start = std::clamp<qsizetype>(position, 0, std::min(size, oldSize));
    const qsizetype oldEnd = std::clamp<qsizetype>(qsizetype(position) + removed, start, oldSize);
    const qsizetype newEnd = std::clamp<qsizetype>(qsizetype(position) + added, start, size);
    // The removed and added counts must turn the old length into the new one; otherwise the copy
    // is dropped and read whole next time.
    if (oldSize - (oldEnd - start) + (newEnd - start) != size) {
        valid_ = false;
        text_ = QString();
        return;
    }
    const QString after = textOfRange(document_, start, newEnd);
    if (QStringView(text_).mid(start, oldEnd - start) == after)
        return; // formats only
    // Room for the next keys, rather than a new copy of the whole text at each.
    if (text_.capacity() < size + 1)
        text_.reserve(size + std::max<qsizetype>(4096, size / 64));
    text_.replace(start, oldEnd - start, after);
}
