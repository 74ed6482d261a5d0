#pragma once

#include "platform/backgroundwork.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Runs the content search of a notebook (NoteSearch::contentHits) away from the
// GUI thread. The newest request wins: starting another search, or cancelling,
// kills a grep still running for an older one, and the older one's result is never
// delivered. Results arrive on the thread this object lives in.
class ContentSearch : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString folder;
        QString text;
        QString extension;
    };

    explicit ContentSearch(QObject *parent = nullptr);
    // Kills a grep still running and waits for it to end.
    ~ContentSearch() override;

    void start(const Request &request);
    void cancel();
    bool isRunning() const { return running_; }

    // Another grep than the one on PATH (tests).
    void setProgram(const QString &program) { program_ = program; }

    // ---- For tests only: nothing in the program calls these ----
    // How many searches were started since this object was made.
    int runsStarted() const { return runsStarted_; }

Q_SIGNALS:
    void finished(const ContentSearch::Request &request, const QStringList &hits);

private:
    // The newest search starts at once, while the greps it overtook are being killed;
    // their results go nowhere.
    BackgroundWork::CancelFlag cancel_;
    QList<QFuture<QStringList>> searches_;
    quint64 generation_ = 0;
    bool running_ = false;
    int runsStarted_ = 0;
    QString program_;
};
