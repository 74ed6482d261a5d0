#include "library/attachments/attachmentthumbnail.h"
#include "library/notefile/attachmentfolder.h"
#include "library/preview/previewrenderer.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"

#include "benchenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// One attachment folder per size, made once: small files with mixed-case names, a
// few plain subfolders and packages among them.
const QString &folderOf(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    auto found = paths.find(count);
    if (found != paths.end())
        return found->second;
    auto dir = std::make_unique<QTemporaryDir>();
    for (int i = 0; i < count; ++i) {
        const int n = int((qint64(i) * 7919) % count);
        const QString name =
            (n % 2 ? QStringLiteral("Photo %1.jpg") : QStringLiteral("scan %1.pdf")).arg(n);
        if (n % 50 == 0) {
            QDir(dir->path()).mkdir(QStringLiteral("folder %1").arg(n));
            QDir(dir->path()).mkdir(QStringLiteral("Doc %1.rtfd").arg(n));
        }
        QFile file(dir->filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    const QString path = dir->path() + QLatin1Char('/');
    folders[count] = std::move(dir);
    return paths[count] = path;
}

// What a listing does on the window's thread: read the folder, drop what is not
// listed, sort.
void listAttachments(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = folderOf(count);
    for (auto _ : state) {
        const QStringList names = AttachmentFolder::listedEntries(folder);
        benchmark::DoNotOptimize(names.size());
    }
    state.SetComplexityN(count);
}
BENCHMARK(listAttachments)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// A camera picture of that width (4:3) as JPEG.
const QString &photoOf(int width)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    auto found = paths.find(width);
    if (found != paths.end())
        return found->second;
    auto dir = std::make_unique<QTemporaryDir>();
    QImage image(width, width * 3 / 4, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, width * 3 / 4);
    gradient.setColorAt(0, Qt::blue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString path = dir->filePath(QStringLiteral("photo.jpg"));
    image.save(path, "JPEG", 90);
    folders[width] = std::move(dir);
    return paths[width] = path;
}

// One thumbnail, as the worker thread makes it.
void thumbnailOfPhoto(benchmark::State &state)
{
    const QString path = photoOf(int(state.range(0)));
    for (auto _ : state) {
        const QImage thumbnail = AttachmentThumbnail::forFile(path);
        if (thumbnail.isNull())
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail.width());
    }
}
BENCHMARK(thumbnailOfPhoto)->Arg(1600)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A note's folder with one small picture the note shows and `unused` pictures of
// 2 MB it does not show; the notebook is the folder above.
const QString &noteWithPictures(int unused)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> notebooks;
    static std::map<int, QString> paths;
    auto found = paths.find(unused);
    if (found != paths.end())
        return found->second;
    auto dir = std::make_unique<QTemporaryDir>();
    const QString folder = dir->filePath(QStringLiteral("Trip"));
    QDir().mkpath(folder);
    QImage map(64, 48, QImage::Format_RGB32);
    map.fill(Qt::darkGreen);
    map.save(folder + QStringLiteral("/map.png"));
    QByteArray photo(2 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < unused; ++i) {
        QRandomGenerator(quint32(i))
            .fillRange(reinterpret_cast<quint32 *>(photo.data()), photo.size() / 4);
        QFile file(folder + QStringLiteral("/photo %1.jpg").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(photo);
    }
    notebooks[unused] = std::move(dir);
    return paths[unused] = folder;
}

// The preview's page of a short note that shows one small picture, with that many
// 2 MB pictures it does not show beside it (the work done for every page, away from
// the window's thread).
void previewPageBesidePictures(benchmark::State &state)
{
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    const QString folder = noteWithPictures(int(state.range(0)));
    PreviewRenderer::Request request;
    QString text = QStringLiteral("# Trip\n\n![Map](map.png)\n\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("We walked *along* the harbour and up the hill, day %1.\n\n").arg(i);
    request.text = text;
    request.language = QStringLiteral("markdown");
    request.attachmentFolder = folder + QLatin1Char('/');
    request.baseFolder = request.attachmentFolder;
    request.notebookFolder = QFileInfo(folder).path();
    for (auto _ : state) {
        const QString page = PreviewRenderer::makePage(request);
        if (!page.contains(QStringLiteral("data:image/png;base64")))
            state.SkipWithError("the picture the note shows is missing");
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(previewPageBesidePictures)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
