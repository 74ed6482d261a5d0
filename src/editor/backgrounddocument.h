#pragma once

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
};
