// lorewick-convert LANG: reads a note from standard input and writes what the
// built-in converter of LANG makes of it to standard output. The conversion
// scripts use it for the languages that only this program converts. A conversion
// that runs out of memory or time ends it with status 1 and a message.
#include "markup/conversiondriver.h"
#include "platform/bundle.h"
#include "platform/memoryallocator.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <new>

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
    QString failure;
    QByteArray fragment;
    // A note, or a fragment, too large for memory fails as a conversion that runs
    // out of it does.
    try {
        fragment =
            ConversionDriver::builtinConversion(QString::fromUtf8(in.readAll()), language, &failure)
                .toUtf8();
    } catch (const std::bad_alloc &) {
        failure = ConversionDriver::failedConversionText();
    }
    // A failed conversion's message is no fragment: it goes where the errors go.
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "lorewick-convert: %s\n", qPrintable(failure));
        return 1;
    }
    if (out.write(fragment) != fragment.size() || !out.flush()) {
        std::fprintf(stderr, "lorewick-convert: cannot write the fragment\n");
        return 1;
    }
    return 0;
}
