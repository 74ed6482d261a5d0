// Measures the program itself, as a user starts it: loaded into the real binary with
// LD_PRELOAD, it watches the window's thread from the QApplication's making on and
// prints one JSON line when done (to $LOREWICK_PROBE_OUT, else stderr):
//   shown_ms:        from the process's start to the main window first exposed;
//   start_hold_ms:   the longest the window's thread went without taking events in
//                    the first 3 s after that;
//   switch_paint_ms: from the first click on the Preview switch (3.5 s after the
//                    window showed, or $LOREWICK_PROBE_SELECT_MS ms; the first note
//                    selected) to the page's first
//                    contentful paint, as the page's own timing says;
//   switch_hold_ms:  the longest hold from that click until the page loaded and 1 s
//                    after;
//   holds:           every hold over 50 ms after the window showed, with the stacks
//                    of the window's thread sampled every 20 ms while it lasted (a
//                    signal to that thread; frames as module+offset and the dynamic
//                    symbol where there is one; startprobe.py makes them readable),
//                    and how much of it the thread waited for a processor (load).
// The driver (startprobe.sh) gives each run a fresh home and a notebook of one note.

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr qint64 holdReportNs = 50'000'000;
constexpr qint64 sampleEveryNs = 20'000'000;

qint64 nowNs()
{
    // The monotonic clock.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's start on the monotonic clock: its start time in clock ticks since
// boot, against the time since boot (the same clock as the monotonic one while the
// machine has not been suspended).
qint64 processStartNs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return nowNs();
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(19).toLongLong();
    const qint64 sinceBootNs = qint64(uptime.readAll().split(' ').value(0).toDouble() * 1e9);
    const qint64 startSinceBoot = ticks * (1'000'000'000 / sysconf(_SC_CLK_TCK));
    return nowNs() - (sinceBootNs - startSinceBoot);
}

// The window thread's stack, taken in a signal handler on that thread.
pthread_t guiThread;
void *sampleFrames[64];
std::atomic<int> sampleDepth{-1};

void takeSample(int)
{
    sampleDepth.store(backtrace(sampleFrames, 64));
}

QJsonArray framesAsText(void *const *frames, int depth)
{
    QJsonArray out;
    for (int i = 2; i < depth; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_fname) {
            const quintptr offset = quintptr(frames[i]) - quintptr(info.dli_fbase);
            QString text = QStringLiteral("%1+0x%2")
                               .arg(QString::fromLocal8Bit(info.dli_fname))
                               .arg(offset, 0, 16);
            if (info.dli_sname)
                text += QLatin1Char(' ') + QString::fromLocal8Bit(info.dli_sname);
            out.append(text);
        } else {
            out.append(QStringLiteral("?+0x%1").arg(quintptr(frames[i]), 0, 16));
        }
    }
    return out;
}

class Probe : public QObject
{
public:
    Probe() : startNs_(processStartNs()), lastTick_(nowNs())
    {
        guiThread = pthread_self();
        void *warm[4];
        backtrace(warm, 4); // loads the unwinder before any signal needs it
        struct sigaction action
        {
        };
        action.sa_handler = takeSample;
        action.sa_flags = SA_RESTART;
        sigaction(SIGRTMIN + 7, &action, nullptr);
        qApp->installEventFilter(this);
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
        ticker_.start();
        watchdog_ = std::thread([this] { watch(); });
        watchdog_.detach();
        fprintf(stderr, "probe: watching\n");
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (shownNs_ == 0 && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (qobject_cast<QMainWindow *>(top) && top->windowHandle() == window) {
                        shownNs_ = nowNs();
                        fprintf(stderr, "probe: window shown\n");
                        // LOREWICK_PROBE_SELECT_MS: later, to switch once the
                        // program started its engine by itself.
                        const int selectAt =
                            qEnvironmentVariableIsSet("LOREWICK_PROBE_SELECT_MS")
                                ? qEnvironmentVariableIntValue("LOREWICK_PROBE_SELECT_MS")
                                : 3500;
                        QTimer::singleShot(selectAt, this, [this] { selectNote(); });
                    }
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // How long the window's thread has waited, runnable, for a processor in all
    // (the scheduler's own count): a hold the machine's load made, not the program.
    static qint64 waitedNs()
    {
        char text[96] = {};
        FILE *file = fopen("/proc/thread-self/schedstat", "r");
        if (!file)
            return 0;
        const size_t read = fread(text, 1, sizeof text - 1, file);
        fclose(file);
        text[read] = 0;
        long long running = 0, waiting = 0;
        return sscanf(text, "%lld %lld", &running, &waiting) == 2 ? waiting : 0;
    }

    void tick()
    {
        const qint64 waitedBefore = std::exchange(waited_, waitedNs());
        const qint64 now = nowNs();
        const qint64 began = lastTick_.exchange(now);
        const qint64 gap = now - began;
        if (shownNs_ != 0 && now > shownNs_) {
            const qint64 since = now - shownNs_;
            if (since <= 3'000'000'000 || began < shownNs_ + 3'000'000'000)
                startHold_ = std::max(startHold_, gap);
            if (clickNs_ != 0 && now > clickNs_ && !switchDone_)
                switchHold_ = std::max(switchHold_, gap);
        }
        if (gap > holdReportNs && shownNs_ != 0 && now > shownNs_) {
            QJsonObject hold;
            hold[QStringLiteral("at_ms")] = (began - shownNs_) / 1e6;
            hold[QStringLiteral("ms")] = gap / 1e6;
            hold[QStringLiteral("waited_ms")] = (waited_ - waitedBefore) / 1e6;
            std::lock_guard lock(samplesMutex_);
            QJsonArray stacks;
            for (const auto &sample : samples_) {
                if (sample.holdBegan == began)
                    stacks.append(sample.frames);
            }
            hold[QStringLiteral("stacks")] = stacks;
            holds_.append(hold);
        }
        {
            std::lock_guard lock(samplesMutex_);
            samples_.clear();
        }
    }

    void watch()
    {
        qint64 lastSampleFor = 0;
        qint64 lastSampleAt = 0;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 began = lastTick_.load();
            const qint64 now = nowNs();
            if (now - began < holdReportNs - sampleEveryNs)
                continue;
            if (lastSampleFor == began && now - lastSampleAt < sampleEveryNs)
                continue;
            sampleDepth.store(-1);
            pthread_kill(guiThread, SIGRTMIN + 7);
            for (int i = 0; i < 200 && sampleDepth.load() < 0; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const int depth = sampleDepth.load();
            if (depth < 0)
                continue;
            QJsonObject sample;
            sample[QStringLiteral("at_ms")] = (now - began) / 1e6;
            sample[QStringLiteral("frames")] = framesAsText(sampleFrames, depth);
            lastSampleFor = began;
            lastSampleAt = now;
            std::lock_guard lock(samplesMutex_);
            if (lastTick_.load() == began)
                samples_.push_back({began, sample});
        }
    }

    void selectNote()
    {
        auto *list = findWidget<QListView>(QStringLiteral("noteListView"));
        if (list && list->model() && list->model()->rowCount() > 0 &&
            !list->selectionModel()->isSelected(list->model()->index(0, 0)))
            list->selectionModel()->select(list->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect);
        fprintf(stderr, "probe: note selected (%d notes)\n",
                list && list->model() ? list->model()->rowCount() : -1);
        QTimer::singleShot(300, this, [this] { clickPreview(); });
    }

    void clickPreview()
    {
        auto *segment = findWidget<QToolButton>(QStringLiteral("previewSegment"));
        if (!segment) {
            finish(QStringLiteral("no preview switch"));
            return;
        }
        clickEpochMs_ = QDateTime::currentMSecsSinceEpoch();
        clickNs_ = nowNs();
        segment->click();
        QWebEngineView *view = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = top->findChild<QWebEngineView *>(); found && !view)
                view = found;
            if (auto *self = qobject_cast<QWebEngineView *>(top); self && !view)
                view = self;
        }
        if (!view) {
            finish(QStringLiteral("no web view"));
            return;
        }
        fprintf(stderr, "probe: preview clicked\n");
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
            fprintf(stderr, "probe: page loaded (%d)\n", int(ok));
            if (!ok || loadedNs_ != 0)
                return;
            loadedNs_ = nowNs();
            QTimer::singleShot(1000, this, [this, view] {
                switchDone_ = true;
                view->page()->runJavaScript(
                    QStringLiteral("(function(){var p=performance.getEntriesByName("
                                   "'first-contentful-paint')[0];"
                                   "return p ? performance.timeOrigin + p.startTime : 0;})()"),
                    [this](const QVariant &value) {
                        const double painted = value.toDouble();
                        paintMs_ = painted > 0 ? painted - double(clickEpochMs_) : -1;
                        finish(QString());
                    });
            });
        });
        QTimer::singleShot(60000, this, [this] { finish(QStringLiteral("timed out")); });
    }

    template <typename W> W *findWidget(const QString &name)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = top->findChild<W *>(name))
                return found;
        }
        return nullptr;
    }

    void finish(const QString &error)
    {
        QJsonObject out;
        out[QStringLiteral("shown_ms")] = (shownNs_ - startNs_) / 1e6;
        out[QStringLiteral("start_hold_ms")] = startHold_ / 1e6;
        out[QStringLiteral("switch_paint_ms")] = paintMs_;
        out[QStringLiteral("switch_loaded_ms")] = loadedNs_ ? (loadedNs_ - clickNs_) / 1e6 : -1;
        out[QStringLiteral("switch_hold_ms")] = switchHold_ / 1e6;
        out[QStringLiteral("click_at_ms")] = clickNs_ ? (clickNs_ - shownNs_) / 1e6 : -1;
        out[QStringLiteral("holds")] = holds_;
        if (!error.isEmpty())
            out[QStringLiteral("error")] = error;
        // What the screen shows at the end, when asked for (to see the page drawn).
        if (const QByteArray shot = qgetenv("LOREWICK_PROBE_SHOT"); !shot.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
        const QByteArray line = QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n';
        const QByteArray path = qgetenv("LOREWICK_PROBE_OUT");
        QFile file(QString::fromLocal8Bit(path));
        if (!path.isEmpty() && file.open(QIODevice::Append))
            file.write(line);
        else
            fwrite(line.constData(), 1, size_t(line.size()), stderr);
        file.close();
        fflush(nullptr);
        _exit(error.isEmpty() ? 0 : 1);
    }

    struct Sample
    {
        qint64 holdBegan;
        QJsonObject frames;
    };

    const qint64 startNs_;
    std::atomic<qint64> lastTick_;
    QTimer ticker_;
    std::thread watchdog_;
    std::mutex samplesMutex_;
    std::vector<Sample> samples_;
    qint64 shownNs_ = 0;
    qint64 clickNs_ = 0;
    qint64 clickEpochMs_ = 0;
    qint64 loadedNs_ = 0;
    bool switchDone_ = false;
    qint64 startHold_ = 0;
    qint64 waited_ = 0;
    qint64 switchHold_ = 0;
    double paintMs_ = -1;
    QJsonArray holds_;
};

void startProbe()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        new Probe;
}

// The web engine's helper processes are left unwatched.
__attribute__((constructor)) void keepToThisProcess()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
