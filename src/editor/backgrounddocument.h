#pragma once

#include <QString>

#include <atomic>

class QTextCursor;
class QTextDocument;

// An empty document for a text to be built away from the window's thread. It is
// made on a short-lived thread of its own and handed to the caller's thread: its
// storage (the text, the lists of pieces and blocks) then comes from the allocator's
// share for that thread, not from the window thread's. Grown from the window
// thread's share, each growth of a long text copies it while holding that share's
// lock, and the window's thread, wanting memory for a paint meanwhile, waits (tens
// of milliseconds for a long note).
class BackgroundDocument
{
public:
    static QTextDocument *make();

    // Puts `lines` (line feeds as line ends) in at the cursor, in pieces, so that a
    // build no longer wanted stops soon: false once `stop` is set (part of the text
    // is then in).
    static bool fill(QTextCursor &cursor, const QString &lines, const std::atomic<bool> &stop);
    // Makes each block's layout object here: the view taking the document over would
    // otherwise make them all on the window's thread. Nothing is laid out.
    static void makeBlockLayouts(QTextDocument *document);
};
