#include "platform/bundle.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Bundle::executableName());
    QApplication::setApplicationDisplayName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::version());

    QMainWindow window;
    window.setWindowTitle(Bundle::name());
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
