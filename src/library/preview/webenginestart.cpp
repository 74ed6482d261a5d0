#include "library/preview/webenginestart.h"

#include "library/preview/previewcontroller.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineProfile>
#include <QWidget>

namespace {
bool started = false;

// Whether the system's OpenGL draws on the processor (Mesa's llvmpipe and softpipe,
// as under Xvfb or without a graphics driver). Asked of a context made for the
// purpose, which goes again at once.
bool openGLDrawsInSoftware()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    const QByteArray renderer =
        reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    context.doneCurrent();
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") ||
           name.contains("software rasterizer");
}
} // namespace

bool WebEngineStart::platformShowsWindows()
{
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

void WebEngineStart::chooseDrawingBeforeWindows()
{
    static bool chosen = false;
    if (chosen || !qGuiApp || !platformShowsWindows())
        return;
    chosen = true;
    // The page's view draws through Qt Quick, by default with OpenGL. Where OpenGL is
    // itself drawn on the processor, each of its shaders is compiled on the window's
    // thread the first time it is used, for a quarter to half a second in all (just
    // after the window shows, and again at the first switch to the preview); Qt
    // Quick's own software drawing needs no shaders and is no slower there. A
    // choice the user made (QT_QUICK_BACKEND) stands.
    // (Qt ignores the choice once any Qt Quick drawing has begun in the process.)
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && openGLDrawsInSoftware())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

bool WebEngineStart::startBeforeWindows()
{
    if (started || !qGuiApp || !platformShowsWindows())
        return false;
    chooseDrawingBeforeWindows();
    startNow();
    started = true;
    return true;
}

void WebEngineStart::startNow()
{
    static bool running = false;
    if (running || !qGuiApp)
        return;
    running = true;
    // A profile of no storage name keeps nothing on disk and serves no page: it is
    // made only for the engine to start under it, and goes at once (the engine stays
    // up for the program's life). The default profile would keep data on disk.
    delete new QWebEngineProfile;
}

bool WebEngineStart::startsBeforeWindow(bool previewShownLastSession, qint64 shownNoteBytes)
{
    return previewShownLastSession || shownNoteBytes >= longNoteBytes;
}

void WebEngineStart::showFirstWindow(QWidget &window, PreviewController &preview,
                                     qint64 shownNoteBytes)
{
    const bool previewWanted = preview.takePreviewShownLastSession();
    chooseDrawingBeforeWindows();
    const bool startFirst = startsBeforeWindow(previewWanted, shownNoteBytes);
    if (startFirst)
        startBeforeWindows();
    if (previewWanted)
        preview.makeWebViewBeforeWindowShows();
    window.show();
    if (startFirst) {
        preview.startEngineSoon();
    } else {
        preview.startEngineWhenAboutToShow();
        preview.startEngineWhenIdle();
    }
}

bool WebEngineStart::isStarted()
{
    return started;
}
