#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QTextDocument;

// The text of a plain document position for position (block breaks as "\n", a
// no-break space or a line separator as it is), kept up to date with each change.
// Reading a document of millions of characters block by block takes the window a
// tenth of a second or more; the copy costs a key no more than moving the text
// after it, and taking it is free (it is shared, not copied).
class DocumentText : public QObject
{
    Q_OBJECT

public:
    explicit DocumentText(QObject *parent = nullptr) : QObject(parent) {}

    // Follows `document` from now on. `known`: what it holds now, when the caller
    // has it already (it must be ChangedSpan::textOf(document)); else it is read
    // when first asked for.
    void follow(QTextDocument *document, const QString *known = nullptr);
    QTextDocument *document() const { return document_; }

    QString text() const;
    // Counts the changes followed: a text taken at one count is the document's text
    // for as long as the count stays (a change that leaves the text as it was may
    // count too).
    quint64 changes() const { return changes_; }

    // The text of [from, to) of a document, as textOf() reads the whole of it.
    static QString textOfRange(const QTextDocument *document, qsizetype from, qsizetype to);

private:
    void changed(int position, int removed, int added);

    QPointer<QTextDocument> document_;
    QMetaObject::Connection following_;
    mutable QString text_;
    mutable bool valid_ = false;
    quint64 changes_ = 0;
};
