#include "editor/documentrelease.h"

#include "platform/memoryallocator.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

namespace {

void removeLastSlice(const QPointer<QTextDocument> &going)
{
    if (!going)
        return;
    const int end = going->characterCount() - 1;
    if (end <= DocumentRelease::slice) {
        delete going.data();
        // A long text went, and the text copies that went with it.
        MemoryAllocator::giveBackFreedMemory();
        return;
    }
    // The removals of the slice before are forgotten (see letGoOf()).
    going->clearUndoRedoStacks();
    QTextCursor cursor(going.data());
    cursor.setPosition(end - DocumentRelease::slice);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QTimer::singleShot(0, going.data(), [going] { removeLastSlice(going); });
}

} // namespace

void DocumentRelease::Deleter::operator()(QTextDocument *document) const
{
    if (document->thread() == QThread::currentThread())
        delete document;
    else
        document->deleteLater();
}

void DocumentRelease::letGoOf(QTextDocument *document)
{
    if (!document)
        return;
    if (document->characterCount() <= slice) {
        delete document;
        return;
    }
    document->blockSignals(true);
    if (QAbstractTextDocumentLayout *layout = document->documentLayout())
        layout->blockSignals(true);
    // With undo on, what a slice removes stays where it is until the document goes;
    // with it off (and when it is turned off), each removal would compact the rest
    // of the text into a new copy. The removals are forgotten slice by slice, or
    // their list would grow by copies.
    document->setUndoRedoEnabled(true);
    const QPointer<QTextDocument> going = document;
    QTimer::singleShot(0, document, [going] { removeLastSlice(going); });
}
