#include "platform/bundle.h"
#include "platform/stringstable.h"
#include "shared/language.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Bundle::executableName());
    QApplication::setApplicationDisplayName(Bundle::name());
    QApplication::setApplicationVersion(Bundle::version());
    // Texts in the user's interface language; tables we lack fall back to English.
    StringsTable::setLanguage(Language::getLanguage());

    QMainWindow window;
    window.setWindowTitle(Bundle::name());
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
