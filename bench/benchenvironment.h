#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// A benchmark run keeps its settings store and XDG folders to itself, in a scratch
// folder that goes with it, and draws offscreen unless told otherwise. Made before
// the application object, which reads these.
class BenchEnvironment
{
public:
    BenchEnvironment()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("LOREWICK_DEFAULTS_DIR", (dir_.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toUtf8());
    }

    QTemporaryDir &scratch() { return dir_; }

private:
    QTemporaryDir dir_;
};
