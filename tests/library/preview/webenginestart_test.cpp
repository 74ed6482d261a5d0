#include "editor/editordefaults.h"
#include "library/preview/previewcontroller.h"
#include "library/preview/previewview.h"
#include "library/preview/webenginestart.h"
#include "library/windows/mainwindow.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// How much of a picture is drawn in the page's colour of links (a blue nothing else
// in the window shows) and how much light (the page), in parts of one.
struct PageShades
{
    double link = 0;
    double light = 0;
};

PageShades pageShadesOf(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 link = 0;
    qint64 light = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            link += qBlue(pixel) > 120 && qBlue(pixel) - qRed(pixel) > 80;
            light += qGray(pixel) > 200;
        }
    }
    const double all = std::max<qint64>(1, qint64(image.width()) * image.height());
    return {double(link) / all, double(light) / all};
}

// What the X server shows where the preview is: the page draws in a window of its
// own, which only the screen shows as the user sees it.
QImage previewOnScreen(MainWindow &window)
{
    QWidget *container = window.preview().webView();
    const QPoint origin = container->mapToGlobal(QPoint(0, 0));
    QScreen *screen = container->screen();
    return screen->grabWindow(0, origin.x(), origin.y(), container->width(), container->height())
        .toImage();
}

} // namespace

// The program's first window shown as the program shows it at launch, by a user who
// did not show the preview in the last session: the web engine starts only at the
// first switch to the preview, and the page it shows must be drawn on the screen.
// Where OpenGL draws on the processor (as under Xvfb), a page view drawn without
// the choice made before the first window showed nothing.
//
// Runs in a process of its own (the entry tests_library.WebEngineStartX11): Qt takes
// the drawing's choice only before the process's first Qt Quick drawing.
TEST(WebEngineStartX11, ThePageShowsWhenTheEngineStartsAtTheFirstSwitchToThePreview)
{
    if (!WebEngineStart::platformShowsWindows())
        GTEST_SKIP() << "needs a window system that shows windows (X11): run by the entry "
                        "tests_library.WebEngineStartX11 under xvfb-run";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults::resetStandardForTesting();
    EditorDefaults::registerStandardEditorDefaults();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    defaults.setBool(false, QLatin1String(PreviewController::previewShownLastSessionKey));
    defaults.setString(QStringLiteral("Standard_Light.css"), QStringLiteral("SelectedCSSStyle"));
    defaults.setObject(TestSupport::notebookRecords(dir.path(), {QStringLiteral("Journal")}),
                       "DiarySaveDestinations");
    // Links: the page draws them in its blue, the editor's plain text has none (the
    // stale picture of the editor where the view draws nothing would not pass).
    QByteArray note = "# A heading\n\n";
    for (int i = 0; i < 30; ++i)
        note += "[A link the page draws in its own colour](https://example.org/) and words.\n\n";
    TestSupport::writeFile(dir.filePath(QStringLiteral("Journal/Note.txt")), note);

    auto window = std::make_unique<MainWindow>();
    window->setApplicationFoldersForTesting({dir.filePath(QStringLiteral("apps"))});
    window->resize(1000, 640);
    window->setUp();
    WebEngineStart::showFirstWindow(*window, window->preview());
    TestSupport::activate(window.get());
    TestSupport::selectNote(*window, QStringLiteral("Note.txt"));
    EXPECT_FALSE(WebEngineStart::isStarted());

    window->previewSegment()->click();
    ASSERT_TRUE(window->preview().previewIsShown());
    PageShades shades;
    const bool shown = QTest::qWaitFor(
        [&] {
            shades = pageShadesOf(previewOnScreen(*window));
            // Links on a light page; a view that draws nothing is all one shade or
            // what was on the screen before (the editor's text).
            return shades.link > 0.002 && shades.light > 0.3;
        },
        60000);
    EXPECT_TRUE(shown) << "link " << shades.link << ", light " << shades.light;
    if (!shown && qEnvironmentVariableIsSet("LOREWICK_PREVIEW_SCREENSHOT"))
        previewOnScreen(*window).save(qEnvironmentVariable("LOREWICK_PREVIEW_SCREENSHOT"));
    window.reset();
    UserDefaults::resetStandardForTesting();
}

// The engine starts before the first window for a user of the preview, or when the
// note the window opens with is long (its start would then copy the page tables of a
// program hundreds of megabytes large while the window waits); otherwise later.
TEST(WebEngineStart, StartsBeforeTheWindowForThePreviewsUserOrALongNote)
{
    struct Case
    {
        bool previewShownLastSession;
        qint64 shownNoteBytes;
        bool before;
    };
    const Case cases[] = {
        {false, 0, false},
        {false, WebEngineStart::longNoteBytes - 1, false},
        {false, WebEngineStart::longNoteBytes, true},
        {false, 16 * 1024 * 1024, true},
        {true, 0, true},
        {true, 16 * 1024 * 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.previewShownLastSession << " " << c.shownNoteBytes);
        EXPECT_EQ(WebEngineStart::startsBeforeWindow(c.previewShownLastSession, c.shownNoteBytes),
                  c.before);
    }
}
