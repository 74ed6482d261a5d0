/*
 * Makes a QTextDocument on a throwaway thread and moves it to the caller's thread, fills it in
 * line-aligned pieces that check a stop flag between them, and creates block layouts before a view
 * takes it.
 */
#include "editor/backgrounddocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>

QTextDocument *BackgroundDocument::make()
{
    QThread *here = QThread::currentThread();
    QTextDocument *document = nullptr;
    // wait() makes document set before it is read, so the captured references stay valid.
    QThread *maker = QThread::create([&document, here] {
        document = new QTextDocument;
        document->moveToThread(here);
    });
    maker->start();
    maker->wait();
    delete maker;
    return document;
}

bool BackgroundDocument::fill(QTextCursor &cursor, const QString &lines,
                              const std::atomic<bool> &stop)
{
    constexpr qsizetype piece = 256 * 1024;
    for (qsizetype start = 0; start < lines.size();) {
        if (stop.load())
            return false;
        qsizetype end = std::min(lines.size(), start + piece);
        // Pieces end after a line feed: one reaching 262144 characters grows until the character
        // before end is "\n"; the last takes the rest.
        while (end < lines.size() && lines.at(end - 1) != QLatin1Char('\n'))
            ++end;
        cursor.insertText(lines.mid(start, end - start));
        start = end;
    }
    return true;
}

void BackgroundDocument::makeBlockLayouts(QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout();
}
