#include "support/testsupport.h"

#include "platform/guithread.h"
#ifdef LOREWICK_TESTS_WINDOW_SYSTEM
#include "platform/window/urlschemes.h"

#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {
QTemporaryDir *scratch = nullptr;

// CTest runs each program in shards (GoogleTest's sharding variables). GoogleTest
// has picked this shard's tests before any environment is set up; from then on the
// variables would only mislead the tests that start this program again for one
// test of their own, which would then run a shard of that one test: often nothing.
class ForgetTheShard : public testing::Environment
{
public:
    void SetUp() override
    {
        for (const char *name :
             {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
            qunsetenv(name);
    }
};
} // namespace

QString TestSupport::scratchPath()
{
    return scratch ? scratch->path() : QString();
}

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

QVariantList TestSupport::notebookRecords(const QString &root, const QStringList &names)
{
    QVariantList records;
    for (const QString &name : names) {
        const QString folder = QDir(root).filePath(name);
        QDir().mkpath(folder);
        records.append(QVariantMap{{QStringLiteral("DiaryName"), name},
                                   {QStringLiteral("DiaryDocumentPath"), folder}});
    }
    return records;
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
    // The web engine reads these when it first starts: tests run as root in a
    // container, where its sandbox cannot start, and without a GPU.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");

#ifdef LOREWICK_TESTS_WINDOW_SYSTEM
    // As in the program: the web engine learns our schemes before the application exists.
    UrlSchemes::registerSchemes();
    QApplication app(argc, argv);
#else
    // The converter tests run as the command-line converter does: no window system.
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("lorewick"));
    testing::InitGoogleTest(&argc, argv);
    // An alert or the shared printer reached from a worker ends the run: in the program
    // it is only refused and logged, which a test would never notice.
    GuiThread::setFatal(true);
    testing::AddGlobalTestEnvironment(new ForgetTheShard);
    const int result = RUN_ALL_TESTS();
    scratch = nullptr;
    return result;
}
