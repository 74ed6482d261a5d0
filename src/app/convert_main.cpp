// lorewick-convert LANG: reads a note from standard input and writes what the
// built-in converter of LANG makes of it to standard output. The conversion
// scripts use it for the languages that only this program converts.
#include "markup/conversiondriver.h"
#include "platform/bundle.h"
#include "platform/memoryallocator.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    MemoryAllocator::keepLargeBlocksAtHand();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Bundle::executableName());
    QCoreApplication::setApplicationVersion(Bundle::version());

    const QStringList arguments = QCoreApplication::arguments();
    const QStringList languages = ConversionDriver::markupLanguageIdentifiers();
    const QString language =
        arguments.size() == 2 ? arguments.at(1).toLower().trimmed() : QString();
    if (!languages.contains(language)) {
        std::fprintf(stderr, "usage: lorewick-convert LANGUAGE < note > fragment\nLANGUAGE: %s\n",
                     qPrintable(languages.join(QStringLiteral(", "))));
        return 2;
    }

    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)) {
        std::fprintf(stderr, "lorewick-convert: cannot use standard input and output\n");
        return 1;
    }
    const QString note = QString::fromUtf8(in.readAll());
    const QByteArray fragment = ConversionDriver::builtinConversion(note, language).toUtf8();
    if (out.write(fragment) != fragment.size() || !out.flush()) {
        std::fprintf(stderr, "lorewick-convert: cannot write the fragment\n");
        return 1;
    }
    return 0;
}
