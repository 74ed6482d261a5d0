#include "library/preview/webenginestart.h"

#include <QGuiApplication>
#include <QWebEngineProfile>

namespace {
bool started = false;
} // namespace

bool WebEngineStart::platformShowsWindows()
{
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

bool WebEngineStart::startBeforeWindows()
{
    if (started || !qGuiApp || !platformShowsWindows())
        return false;
    // A profile of no storage name keeps nothing on disk and serves no page: it is
    // made only for the engine to start under it, and goes at once (the engine stays
    // up for the program's life). The default profile would keep data on disk.
    delete new QWebEngineProfile;
    started = true;
    return true;
}

bool WebEngineStart::isStarted()
{
    return started;
}
