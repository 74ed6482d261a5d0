#include "editor/backgrounddocument.h"

#include <QTextDocument>
#include <QThread>

QTextDocument *BackgroundDocument::make()
{
    QThread *here = QThread::currentThread();
    QTextDocument *document = nullptr;
    QThread *maker = QThread::create([&document, here] {
        document = new QTextDocument;
        document->moveToThread(here);
    });
    maker->start();
    maker->wait();
    delete maker;
    return document;
}
