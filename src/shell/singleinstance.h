#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running program per user: the first launch listens on a local socket; a later
// launch finds it there, asks it to come forward and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `serverName` names the socket; the default one is per user and per program.
    explicit SingleInstance(const QString &serverName = defaultServerName(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultServerName();

    // True when this process is now the one that runs; false when another one was
    // found and has been asked to come forward.
    bool becomePrimary();

Q_SIGNALS:
    // Another launch asked this one to show itself.
    void activationRequested();

private:
    QString serverName_;
    QLocalServer *server_ = nullptr;
};
