#include "support/testsupport.h"

#include "platform/urlschemes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QTemporaryDir *scratch = nullptr;
}

QString TestSupport::scratchPath() { return scratch ? scratch->path() : QString(); }

void TestSupport::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray TestSupport::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int main(int argc, char **argv)
{
    // Set before anything reads them: the settings store and the XDG folders must
    // never touch the real user's files during a test run.
    QTemporaryDir dir;
    scratch = &dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LOREWICK_DEFAULTS_DIR", (dir.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());

    // As in the program: the web engine learns our schemes before the application exists.
    UrlSchemes::registerSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorewick"));
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    scratch = nullptr;
    return result;
}
