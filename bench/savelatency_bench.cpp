// From the last key to the note on disk: an edit is announced to the note's session
// as the editor announces a keystroke, the session's pause (1 s) runs, and the save
// writes in the background; the time ends when the new file is renamed into the
// note's place, as seen from outside the writing thread (inotify on the folder).
// Notes of 1 KiB, 10 MiB and 30 MiB of real text: the documentation Debian installs
// under /usr/share/doc (READMEs, news, change logs, manuals; compressed ones
// unpacked), whole documents in a fixed order, repeated up to the size.
//
// For each size: the least, the median and the worst of the runs, whole and past the
// pause, with the load averages before and after. Then, with --parts, what the
// background write of the largest note is made of, each part timed alone on this
// thread (the best of the runs): the copy of the text, the look at the file on disk
// (a read and a hash), the comparison with the text on disk, the encoding, the
// atomic write (its bytes, its fsync, the attributes and the rename with the folder's
// fsync) and the hash of what was written.
//
// On two cores, quiet and with the other cores busy:
//   taskset -c 0,1 build/bench/bench_savelatency_bench [--runs 7] [--sizes 1k,10m,30m] [--parts]
//   stress-ng --cpu 6 --taskset 2-7 &  (then the same)
// The notes are written in a scratch folder under TMPDIR (its file system decides
// what an fsync costs).

#include "benchenvironment.h"

#include "../tests/support/library/testnoteview.h"
#include "editor/lineendings.h"
#include "library/notefile/diskchangecheck.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "platform/backgroundwork.h"
#include "platform/filemanager.h"
#include "platform/memoryallocator.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2])
                              : QStringLiteral("?");
}

QByteArray unpacked(const QString &path)
{
    if (!path.endsWith(QLatin1String(".gz"))) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    gzip.waitForFinished();
    return gzip.readAllStandardOutput();
}

// The documents in the order of a fixed hash of their paths (Qt's own is seeded anew
// in each process), each once, until `size` characters are there; repeated when the
// machine has fewer.
QString realText(qsizetype size)
{
    static std::vector<QString> paths = [] {
        std::vector<std::pair<QByteArray, QString>> found;
        QDirIterator it(QStringLiteral("/usr/share/doc"),
                        {QStringLiteral("*.md"), QStringLiteral("*.md.gz"), QStringLiteral("*.txt"),
                         QStringLiteral("*.txt.gz"), QStringLiteral("README*"),
                         QStringLiteral("NEWS*"), QStringLiteral("changelog*")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.emplace_back(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5),
                               path);
        }
        std::sort(found.begin(), found.end());
        std::vector<QString> sorted;
        for (auto &[hash, path] : found)
            sorted.push_back(path);
        return sorted;
    }();
    static QString corpus;
    static QSet<size_t> seen;
    static size_t next = 0;
    while (corpus.size() < size && next < paths.size()) {
        const QByteArray content = unpacked(paths[next++]);
        // Packages that install the same document twice give it once; no binary.
        if (content.isEmpty() || content.contains('\0') || seen.contains(qHash(content)))
            continue;
        seen.insert(qHash(content));
        corpus += QString::fromUtf8(content) + QStringLiteral("\n\n");
    }
    if (corpus.isEmpty())
        return QString(size, QLatin1Char('x'));
    QString text = corpus.left(size);
    while (text.size() < size)
        text += corpus.left(size - text.size());
    return text;
}

// Waits on the folder for a file renamed into the name, on a thread of its own, and
// notes when.
class RenameWatch
{
public:
    RenameWatch(const QString &folder, const QString &name) : name_(QFile::encodeName(name))
    {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO);
        thread_ = std::thread([this] { run(); });
    }
    ~RenameWatch()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // Forgets an earlier rename; `woken` runs on the watching thread at the next one.
    void arm(std::function<void()> woken)
    {
        woken_ = std::move(woken);
        seenNs_ = 0;
    }
    qint64 seenNs() const { return seenNs_; }

private:
    void run()
    {
        alignas(inotify_event) char buffer[4096];
        while (!stop_) {
            pollfd poll{fd_, POLLIN, 0};
            if (::poll(&poll, 1, 50) <= 0)
                continue;
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            const qint64 at = nowNs();
            for (ssize_t offset = 0; offset < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                if (event->len > 0 && name_ == event->name && seenNs_ == 0) {
                    seenNs_ = at;
                    if (woken_)
                        woken_();
                }
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    QByteArray name_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> seenNs_{0};
    std::function<void()> woken_;
    std::thread thread_;
};

struct Figures
{
    double least = 0, median = 0, worst = 0;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

qsizetype parseSize(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (lower.endsWith(QLatin1Char('k')))
        return lower.chopped(1).toLongLong() * 1024;
    if (lower.endsWith(QLatin1Char('m')))
        return lower.chopped(1).toLongLong() * 1024 * 1024;
    return lower.toLongLong();
}

void measureLatency(qsizetype size, int runs)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString note = folder + QStringLiteral("Note.txt");
    QString text = realText(size);
    {
        QFile file(note);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TestNoteView view;
    NoteSession session(defaults);
    view.attachTo(session);
    view.setTextSource([&] { return text; }, [] { return 0; });
    view.setBackgroundTextSource([&] { return LineEndings::Text{text, LineEndings::Style::LF}; });
    text = session.load(folder, QStringLiteral("Note.txt")).text;

    RenameWatch watch(dir.path(), QStringLiteral("Note.txt"));
    QObject waker;
    const QString loadBefore = loadAverage();
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        // A key typed at the end of the note.
        text += QChar(u'a' + run % 26);
        watch.arm([&waker] {
            QMetaObject::invokeMethod(
                &waker, [] {}, Qt::QueuedConnection);
        });
        const qint64 keyNs = nowNs();
        session.textHasChangedAndShouldBeSaved();
        // Until the file is in place and the session has taken the outcome over.
        while (watch.seenNs() == 0 || session.savePending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        latencies.push_back(double(watch.seenNs() - keyNs) / 1e6);
        if (NoteFile::read(note).text != text)
            std::fprintf(stderr, "the note on disk is not the text typed\n");
    }
    const Figures all = figures(latencies);
    std::printf("%9lld chars  last key to disk  least %7.0f  median %7.0f  worst %7.0f ms"
                "   past the pause  %6.0f %6.0f %6.0f ms   load %s -> %s\n",
                qlonglong(size), all.least, all.median, all.worst,
                all.least - NoteSession::saveDelayMs, all.median - NoteSession::saveDelayMs,
                all.worst - NoteSession::saveDelayMs, qPrintable(loadBefore),
                qPrintable(loadAverage()));
    std::fflush(stdout);
}

// Each part of one background write, timed alone; the least of the runs.
void measureParts(qsizetype size, int runs)
{
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("Note.txt"));
    const QString text = realText(size);
    const QByteArray bytes = text.toUtf8();
    {
        QFile file(note);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    struct Part
    {
        const char *name;
        std::vector<double> ms;
    };
    std::vector<Part> parts = {{"copy of the text", {}},
                               {"look at the disk (read, hash)", {}},
                               {"comparison with the disk's text", {}},
                               {"encoding", {}},
                               {"bytes into the temporary file", {}},
                               {"fsync of the bytes", {}},
                               {"mode, attributes, fsync, rename, folder fsync", {}},
                               {"hash of what was written", {}}};
    const auto timed = [](auto &&work) {
        const qint64 start = nowNs();
        work();
        return double(nowNs() - start) / 1e6;
    };
    for (int run = 0; run < runs; ++run) {
        QString copy;
        parts[0].ms.push_back(timed([&] {
            copy = LineEndings::Text{text, LineEndings::Style::LF}.noteText();
            BackgroundWork::takeOwnCopy(copy);
        }));
        DiskChangeCheck check;
        check.remember(note, bytes);
        parts[1].ms.push_back(timed([&] { benchmark::DoNotOptimize(check.check()); }));
        const QString other = QString(text).append(QLatin1Char('!')).chopped(1);
        parts[2].ms.push_back(timed([&] { benchmark::DoNotOptimize(copy == other); }));
        std::optional<QByteArray> encoded;
        parts[3].ms.push_back(timed([&] { encoded = NoteFile::encode(copy, "UTF-8"); }));
        // The atomic write, split at its steps.
        qint64 start = 0, written = 0, attributes = 0;
        FileManager::setStepHookForTesting([&](const char *step) {
            if (std::strcmp(step, "written") == 0)
                written = nowNs();
            else if (std::strcmp(step, "attributes") == 0)
                attributes = nowNs();
        });
        // The bytes alone (no fsync), for the split of the first step.
        parts[4].ms.push_back(timed([&] {
            QFile file(dir.filePath(QStringLiteral("Bytes.txt")));
            file.open(QIODevice::WriteOnly);
            file.write(*encoded);
        }));
        QFile::remove(dir.filePath(QStringLiteral("Bytes.txt")));
        start = nowNs();
        NoteFile::write(note, copy, "UTF-8");
        const qint64 end = nowNs();
        FileManager::setStepHookForTesting({});
        parts[5].ms.push_back(std::max(0.0, double(written - start) / 1e6 - parts[4].ms.back()));
        parts[6].ms.push_back(double(end - (attributes ? attributes : written)) / 1e6);
        parts[7].ms.push_back(timed([&] { check.remember(note, *encoded); }));
    }
    std::printf("The background write of a note of %lld characters, part by part (least of %d):\n",
                qlonglong(size), runs);
    for (const Part &part : parts)
        std::printf("  %-48s %8.1f ms\n", part.name, figures(part.ms).least);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // The program's own allocator settings: large blocks kept at hand, on huge pages.
    MemoryAllocator::useHugePages(argv);
    MemoryAllocator::keepLargeBlocksAtHand();
    BenchEnvironment environment;
    QCoreApplication app(argc, argv);
    int runs = 7;
    bool parts = false;
    QList<qsizetype> sizes = {1024, 10 * 1024 * 1024, 30 * 1024 * 1024};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            for (const QString &size : QString::fromLatin1(argv[++i]).split(QLatin1Char(',')))
                sizes.append(parseSize(size));
        } else if (std::strcmp(argv[i], "--parts") == 0) {
            parts = true;
        }
    }
    for (const qsizetype size : sizes)
        measureLatency(size, runs);
    if (parts)
        measureParts(sizes.back(), runs);
    return 0;
}
