#include "editor/documentrelease.h"
#include "platform/memoryallocator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Turns of the window's event loop, counted by a chain of zero timers (one link per
// turn), until `turns` went by.
void letTurnsGoBy(int turns)
{
    int gone = 0;
    std::function<void()> next = [&] {
        if (++gone < turns)
            QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    QTRY_COMPARE_WITH_TIMEOUT(gone, turns, 30000);
}

QString longText(int slices)
{
    QString text;
    const QString line = QStringLiteral("A line of a long note that is let go of.\n");
    while (text.size() < slices * DocumentRelease::slice)
        text += line;
    return text;
}

// Holds every hand-back of freed memory until released (or the test ends). The
// state is shared with the hand-backs, which may run a moment after the test.
class HeldHandBack
{
public:
    HeldHandBack()
    {
        MemoryAllocator::setBeforeGivingBackForTesting([gate = gate_] {
            gate->entered.release();
            gate->released.acquire();
        });
    }
    ~HeldHandBack()
    {
        MemoryAllocator::setBeforeGivingBackForTesting({});
        release();
    }
    bool waitUntilEntered() { return gate_->entered.tryAcquire(1, 30000); }
    bool hasEntered() const { return gate_->entered.available() > 0; }
    void release() { gate_->released.release(1000); }

private:
    struct Gate
    {
        QSemaphore entered;
        QSemaphore released;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

} // namespace

// While freed memory goes back to the system, the heap is held by that hand-back: a
// long document let go of meanwhile takes no slice (each would wait for the heap on
// the window's thread), and goes once the hand-back is over.
TEST(DocumentRelease, ALongDocumentWaitsWhileFreedMemoryGoesBack)
{
    HeldHandBack held;
    MemoryAllocator::giveBackFreedMemory();
    ASSERT_TRUE(held.waitUntilEntered());
    ASSERT_TRUE(MemoryAllocator::isGivingBack());

    auto *document = new QTextDocument;
    document->setPlainText(longText(40));
    const int characters = document->characterCount();
    QPointer<QTextDocument> going = document;
    DocumentRelease::letGoOf(document);

    // Enough turns for every slice of the document, were they taken.
    letTurnsGoBy(4 * characters / DocumentRelease::slice);
    ASSERT_FALSE(going.isNull());
    EXPECT_EQ(going->characterCount(), characters);

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(going.isNull(), 30000);
}

// A long document goes a slice at a time, and what its slices free goes back to the
// system while it goes (a few megabytes at a time), not all at once at its end.
TEST(DocumentRelease, ALongDocumentHandsBackItsMemoryWhileItGoes)
{
    HeldHandBack held;
    auto *document = new QTextDocument;
    // Long enough that the first hand-back begins well before the last slice.
    document->setPlainText(longText(160));
    QPointer<QTextDocument> going = document;
    DocumentRelease::letGoOf(document);
    QTRY_VERIFY_WITH_TIMEOUT(held.hasEntered(), 30000);
    EXPECT_FALSE(going.isNull());
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(going.isNull(), 30000);
}
