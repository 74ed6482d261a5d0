#pragma once

#include "markup/conversiondriver.h"
#include "platform/processrunner.h"
#include "platform/userdefaults.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <utility>

// An external engine that takes as long as the test wants: every conversion waits at
// the gate until the test opens it (or the conversion is cancelled), and what it was
// given is kept. Conversions go to the external engine while it lives.
class SlowConverter
{
public:
    SlowConverter()
    {
        UserDefaults &defaults = UserDefaults::standard();
        // The engine settings go back to what they were, so that no later test in
        // the same process converts through the stand-in.
        const QVariantMap persistent = defaults.persistentDomain();
        for (const char *key : {ConversionDriver::useBuiltinKey, ConversionDriver::useCustomPhpKey,
                                ConversionDriver::customPhpPathKey})
            saved_.append({QLatin1String(key), persistent.value(QLatin1String(key))});
        defaults.setBool(false, QLatin1String(ConversionDriver::useBuiltinKey));
        defaults.setBool(true, QLatin1String(ConversionDriver::useCustomPhpKey));
        defaults.setString(QStringLiteral("/bin/true"),
                           QLatin1String(ConversionDriver::customPhpPathKey));
        ConversionDriver::setRunnerForTesting([this](const ProcessRequest &request) {
            {
                QMutexLocker lock(&mutex_);
                inputs_.append(QString::fromUtf8(request.standardInput));
            }
            ProcessResult result;
            result.started = true;
            // Waits for the gate, or until whoever asked no longer wants the result, as
            // a real engine is killed then.
            while (!gate_.tryAcquire(1, 10)) {
                if (request.cancel && request.cancel->load()) {
                    result.cancelled = true;
                    return result;
                }
            }
            result.exitCode = 0;
            result.standardOutput = "<p id=\"converted\">" + request.standardInput + "</p>";
            return result;
        });
    }
    ~SlowConverter()
    {
        // No conversion may stay waiting once the test is over.
        gate_.release(1000);
        QThreadPool::globalInstance()->waitForDone();
        ConversionDriver::setRunnerForTesting({});
        UserDefaults &defaults = UserDefaults::standard();
        for (const auto &[key, value] : saved_) {
            if (value.isValid())
                defaults.setObject(value, key);
            else
                defaults.removeObject(key);
        }
    }

    QStringList inputs() const
    {
        QMutexLocker lock(&mutex_);
        return inputs_;
    }
    void open(int conversions) { gate_.release(conversions); }

private:
    mutable QMutex mutex_;
    QStringList inputs_;
    QSemaphore gate_;
    QList<std::pair<QString, QVariant>> saved_;
};
