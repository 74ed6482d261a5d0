// lorewick-convert LANG: reads a note from standard input and writes what the
// built-in converter of LANG makes of it to standard output. The conversion
// scripts use it for the languages that only this program converts. A conversion
// that runs out of memory or time ends it with status 1 and a message.
#include "markup/conversiondriver.h"
#include "platform/bundle.h"
#include "platform/memoryallocator.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// From this size on a note is converted with huge pages: each page of a long note's
// working texts is fresh memory the first time it is touched, and on a virtual
// machine a fault costs microseconds, more per page than the conversion spends on
// it. Starting the program again costs what the faults of a megabyte's conversion
// cost; a 4 MiB note converts a fifth faster.
constexpr qint64 hugePagesFrom = 1024 * 1024;

// The bytes left to read from `fd` when it is a file, or -1.
qint64 bytesLeftInFile(int fd)
{
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : std::max<qint64>(0, qint64(info.st_size) - at);
}

// Everything left on `fd`, read in as few calls as its size allows.
bool readAll(int fd, QByteArray &into)
{
    const qint64 expected = bytesLeftInFile(fd);
    qsizetype size = 0;
    into.resize(expected >= 0 ? qsizetype(expected) + 1 : 64 * 1024);
    while (true) {
        if (size == into.size())
            into.resize(into.size() * 2);
        const ssize_t got = read(fd, into.data() + size, std::size_t(into.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        size += got;
    }
    into.truncate(size);
    return true;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, std::size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The fragment in UTF-8, a piece at a time: the whole of it in UTF-8 beside the
// text would be as much fresh memory again.
bool writeUtf8(int fd, QStringView text)
{
    constexpr qsizetype piece = 64 * 1024;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = std::min(from + piece, text.size());
        // A surrogate pair is encoded whole.
        if (to < text.size() && text[to - 1].isHighSurrogate())
            --to;
        const QByteArray bytes = text.sliced(from, to - from).toUtf8();
        if (!writeAll(fd, bytes.constData(), bytes.size()))
            return false;
        from = to;
    }
    return true;
}

// Starts the program again with huge pages for a long note (see hugePagesFrom). A
// note on a pipe is read first and handed to the new start as a file in memory;
// `note` holds it, read, when the program goes on as it is.
void useHugePagesForLongNotes(char *argv[], QByteArray &note, bool &read)
{
    const qint64 inFile = bytesLeftInFile(STDIN_FILENO);
    if (inFile >= 0) {
        if (inFile >= hugePagesFrom)
            MemoryAllocator::useHugePages(argv);
        return;
    }
    read = readAll(STDIN_FILENO, note);
    if (!read || note.size() < hugePagesFrom)
        return;
    const int file = memfd_create("note", MFD_CLOEXEC);
    if (file < 0)
        return;
    if (writeAll(file, note.constData(), note.size()) && lseek(file, 0, SEEK_SET) == 0 &&
        dup2(file, STDIN_FILENO) == STDIN_FILENO)
        MemoryAllocator::useHugePages(argv);
    close(file);
}

} // namespace

int main(int argc, char *argv[])
{
    QByteArray note;
    bool noteRead = false;
    useHugePagesForLongNotes(argv, note, noteRead);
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

    QString failure;
    QString fragment;
    // A note, or a fragment, too large for memory fails as a conversion that runs
    // out of it does.
    try {
        if (!noteRead && !readAll(STDIN_FILENO, note)) {
            std::fprintf(stderr, "lorewick-convert: cannot use standard input and output\n");
            return 1;
        }
        QString text = QString::fromUtf8(note);
        // Freed for the conversion to take.
        note = QByteArray();
        fragment = ConversionDriver::builtinConversion(text, language, &failure);
    } catch (const std::bad_alloc &) {
        failure = ConversionDriver::failedConversionText();
    }
    // A failed conversion's message is no fragment: it goes where the errors go.
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "lorewick-convert: %s\n", qPrintable(failure));
        return 1;
    }
    if (!writeUtf8(STDOUT_FILENO, fragment)) {
        std::fprintf(stderr, "lorewick-convert: cannot write the fragment\n");
        return 1;
    }
    return 0;
}
