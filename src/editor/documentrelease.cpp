#include "editor/documentrelease.h"

#include "platform/memoryallocator.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

namespace {

// What the slices free (the layouts and blocks of their text) goes back to the system
// every this many slices, a few megabytes at a time: one hand-back of all of a long
// note's memory at its end would hold the heap for tens of milliseconds, and the
// window's thread with it whenever it takes or frees memory meanwhile.
constexpr int slicesPerGivingBack = 16;

void removeLastSlice(const QPointer<QTextDocument> &going, int slicesFreed)
{
    if (!going)
        return;
    // A slice frees much; while freed memory goes back, the heap is held by the
    // hand-back, and the slice would wait for it on the window's thread.
    if (MemoryAllocator::isGivingBack()) {
        QTimer::singleShot(1, going.data(),
                           [going, slicesFreed] { removeLastSlice(going, slicesFreed); });
        return;
    }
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
    if (++slicesFreed == slicesPerGivingBack) {
        MemoryAllocator::giveBackFreedMemory();
        slicesFreed = 0;
    }
    QTimer::singleShot(0, going.data(),
                       [going, slicesFreed] { removeLastSlice(going, slicesFreed); });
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
    QTimer::singleShot(0, document, [going] { removeLastSlice(going, 0); });
}
