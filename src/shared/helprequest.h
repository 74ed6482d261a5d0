#pragma once

#include <QObject>
#include <QString>

// Any part of the program that wants a help page shown asks here; the application
// delegate answers. It lives here, below every subsystem, because those who ask
// (engine settings, notebook preferences, the preferences window, quick help) sit
// in several subsystems that cannot see the delegate's.
class HelpRequest : public QObject
{
    Q_OBJECT

public:
    static HelpRequest &shared();

    // Asks for the help page `page` (its name without ".htm"). From another thread
    // the answer comes on the delegate's.
    static void askForPage(const QString &page);

Q_SIGNALS:
    void pageAsked(const QString &page);

private:
    HelpRequest() = default;
};
