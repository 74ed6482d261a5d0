#include "library/previewpage.h"
#include "library/previewview.h"
#include "platform/recordingworkspace.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The web engine reads these when it first starts. Tests run as root in a
// container, where its sandbox cannot start, and without a GPU.
const bool webEngineEnvironment = [] {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    return true;
}();

// Generous: a web engine's first start on a loaded machine is slow.
constexpr int loadTimeout = 60000;

class PreviewViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(support.isValid());
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        view.resize(600, 400);
        view.show();
    }

    bool showAndWait(const QString &page, const QString &base)
    {
        QSignalSpy finished(&view, &QWebEngineView::loadFinished);
        view.showPage(page, base, support.path());
        if (!finished.wait(loadTimeout))
            return false;
        return finished.constLast().value(0).toBool();
    }

    QVariant evaluate(const QString &script)
    {
        std::optional<QVariant> result;
        view.page()->runJavaScript(script, [&](const QVariant &value) { result = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, loadTimeout));
        return result.value_or(QVariant());
    }

    QString remoteUrl(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
    }

    QTemporaryDir support;
    QTcpServer server;
    RecordingWorkspace workspace;
    PreviewView view;
};

} // namespace

TEST_F(PreviewViewTest, ShowsThePageRunsScriptsAndReachesNothingRemote)
{
    const QString page = PreviewPage::pageWithStyle(
        QStringLiteral("h1{color:rgb(0, 128, 0)}"),
        QStringLiteral("<h1 id=\"t\">Title</h1><img id=\"remote\" src=\"%1\">"
                       "<link rel=\"stylesheet\" href=\"%2\">"
                       "<script>document.title = 'ran';</script>")
            .arg(remoteUrl("pic.png"), remoteUrl("style.css")));
    ASSERT_TRUE(showAndWait(page, support.path()));
    EXPECT_TRUE(view.pageFile().isEmpty());
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('t').textContent")).toString(),
              QStringLiteral("Title"));
    EXPECT_EQ(evaluate(QStringLiteral("getComputedStyle(document.getElementById('t')).color"))
                  .toString(),
              QStringLiteral("rgb(0, 128, 0)"));
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
    // The image and style sheet were due before the load could finish.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(0));
}

TEST_F(PreviewViewTest, ClickedWebLinksOpenOutsideAndThePageStays)
{
    const QString page = PreviewPage::pageWithStyle(
        QString(), QStringLiteral("<a id=\"web\" href=\"https://example.org/x\">web</a>"
                                  "<a id=\"file\" href=\"file:///etc/hostname\">file</a>"
                                  "<a id=\"jump\" href=\"#end\">jump</a><p id=\"end\">end</p>"));
    ASSERT_TRUE(showAndWait(page, support.path()));
    const QUrl shown = view.url();
    evaluate(QStringLiteral("document.getElementById('file').click(); "
                            "document.getElementById('web').click(); true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.requests.isEmpty(); }, loadTimeout));
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.at(0).action, RecordingWorkspace::Action::OpenUrl);
    EXPECT_EQ(workspace.requests.at(0).target, QStringLiteral("https://example.org/x"));
    evaluate(QStringLiteral("document.getElementById('jump').click(); true"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.url().fragment() == QStringLiteral("end"); }, loadTimeout));
    EXPECT_EQ(view.url().adjusted(QUrl::RemoveFragment), shown.adjusted(QUrl::RemoveFragment));
    EXPECT_EQ(workspace.requests.size(), 1);
}

TEST_F(PreviewViewTest, BigPageGoesThroughAFileInTheSupportFolder)
{
    const QString filler = QStringLiteral("<p>%1</p>").arg(QString(3 * 1024 * 1024, 'x'));
    const QString page = PreviewPage::pageWithStyle(
        QString(), QStringLiteral("<h1 id=\"t\">Big</h1>") + filler);
    ASSERT_TRUE(showAndWait(page, support.path()));
    EXPECT_EQ(view.pageFile(), PreviewPage::temporaryPagePath(support.path()));
    EXPECT_TRUE(QFileInfo::exists(view.pageFile()));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('t').textContent")).toString(),
              QStringLiteral("Big"));
    // A small page again is handed over inline and the file goes.
    const QString file = view.pageFile();
    ASSERT_TRUE(showAndWait(PreviewPage::pageWithStyle(QString(), QStringLiteral("<p>s</p>")),
                            support.path()));
    EXPECT_TRUE(view.pageFile().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
}
