#include "library/mainwindow.h"
#include "platform/bundle.h"
#include "platform/stringstable.h"
#include "platform/urlschemes.h"
#include "shared/language.h"
#include "shell/appdelegate.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

int main(int argc, char *argv[])
{
    // The preview's web view shares its GL contexts with the widgets, and serves its
    // page through a scheme of our own; both must be said before the application
    // object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    UrlSchemes::registerSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(Bundle::executableName());
    QApplication::setApplicationDisplayName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::version());
    // Texts in the user's interface language; tables we lack fall back to English.
    StringsTable::setLanguage(Language::getLanguage());

    // A second launch only brings the running program's main window forward.
    SingleInstance instance;
    if (!instance.becomePrimary())
        return 0;

    AppDelegate delegate;

    // The note library's main window, handed to the delegate for its menus.
    auto window = std::make_unique<MainWindow>();
    delegate.setWindow(window.get());

    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate,
                     [&delegate] { delegate.showMainWindow(); });

    delegate.setUp();
    window->setUp();
    window->show();
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
