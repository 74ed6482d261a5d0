#include "library/preview/webenginestart.h"
#include "library/windows/mainwindow.h"
#include "platform/bundle.h"
#include "platform/memoryallocator.h"
#include "platform/stringstable.h"
#include "platform/window/urlschemes.h"
#include "shared/language.h"
#include "shell/appdelegate.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

int main(int argc, char *argv[])
{
    MemoryAllocator::useHugePages(argv);
    MemoryAllocator::keepLargeBlocksAtHand();
    // The preview's web view shares its GL contexts with the widgets, and serves its
    // page through a scheme of our own; both must be said before the application
    // object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    UrlSchemes::registerSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(Bundle::executableName());
    QApplication::setApplicationDisplayName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::version());
    // Texts in the user's interface language (ours and Qt's own); tables we lack fall
    // back to English.
    StringsTable::setLanguage(Language::getLanguage());

    // A second launch hands what it was started for (a web note, toggling the tray
    // popover, or else bringing the main window forward) to the running program.
    const QList<SingleInstance::Request> requests =
        SingleInstance::requestsFromArguments(QApplication::arguments().mid(1));
    SingleInstance instance;
    if (!instance.becomePrimary(requests))
        return 0;

    AppDelegate delegate;

    // The note library's main window, handed to the delegate for its menus.
    auto window = std::make_unique<MainWindow>();
    delegate.setWindow(window.get());

    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate,
                     [&delegate] { delegate.showMainWindow(); });
    QObject::connect(&instance, &SingleInstance::togglePopoverRequested, &delegate,
                     [&delegate] { delegate.togglePopover(); });
    QObject::connect(&instance, &SingleInstance::urlReceived, &delegate,
                     [&delegate](const QString &url) { delegate.openWebNoteURL(url); });

    delegate.setUp();
    window->setUp();
    // The web engine's start holds the thread for a tenth of a second and more: before
    // the window is on the screen rather than after, when the preview is made ahead
    // or the note shown is long.
    WebEngineStart::showFirstWindow(*window, window->preview(), window->shownNoteFileSize());
    delegate.applicationDidFinishLaunching();
    // What this first launch itself was started for, once the event loop runs.
    for (const SingleInstance::Request &request : requests) {
        QMetaObject::invokeMethod(
            &delegate,
            [&delegate, request] {
                if (request.kind == SingleInstance::Request::Kind::OpenUrl)
                    delegate.openWebNoteURL(request.url);
                else if (request.kind == SingleInstance::Request::Kind::TogglePopover)
                    delegate.togglePopover();
            },
            Qt::QueuedConnection);
    }
    return app.exec();
}
