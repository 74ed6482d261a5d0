#pragma once

// Real text for the benchmarks: the Markdown documentation Debian installs.
//
// markdownCorpus(): the Node.js API pages under /usr/share/doc/nodejs/api, in name
// order. documentsCorpus(): every other Markdown document under /usr/share/doc
// (READMEs, news and change logs, manuals: code blocks, inline code, HTML, escapes,
// links, e-mail addresses), plain and compressed, each whole, in the order of a
// hash of their paths, so that any part of it mixes packages and kinds of
// document. The hash is a fixed one (Qt's own is seeded anew in each process), so
// every run measures the same text.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace RealNotes {

inline QString markdownCorpus()
{
    static const QString corpus = [] {
        QString text;
        const QDir folder(QStringLiteral("/usr/share/doc/nodejs/api"));
        for (const QString &name :
             folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll()) + QStringLiteral("\n\n");
        }
        return text;
    }();
    return corpus;
}

inline QString documentsCorpus()
{
    static const QString corpus = [] {
        std::vector<std::pair<QByteArray, QString>> paths;
        QDirIterator it(QStringLiteral("/usr/share/doc"),
                        {QStringLiteral("*.md"), QStringLiteral("*.md.gz")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(QStringLiteral("/usr/share/doc/nodejs/")))
                paths.emplace_back(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5),
                                   path);
        }
        std::sort(paths.begin(), paths.end());
        QString text;
        QSet<size_t> seen;
        for (const auto &[hash, path] : paths) {
            QByteArray content;
            if (path.endsWith(QStringLiteral(".gz"))) {
                QProcess gzip;
                gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
                gzip.waitForFinished();
                content = gzip.readAllStandardOutput();
            } else {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    content = file.readAll();
            }
            // Packages that install the same document twice give it once.
            if (content.isEmpty() || seen.contains(qHash(content)))
                continue;
            seen.insert(qHash(content));
            text += QString::fromUtf8(content) + QStringLiteral("\n\n");
        }
        return text;
    }();
    return corpus;
}

// `corpus` repeated to `bytes` of UTF-8 and cut at a line end.
inline QString repeatedTo(const QString &corpus, qsizetype bytes)
{
    QString text;
    while (!corpus.isEmpty() && text.toUtf8().size() < bytes)
        text += corpus;
    QByteArray utf8 = text.toUtf8().left(bytes);
    const qsizetype lineEnd = utf8.lastIndexOf('\n');
    if (lineEnd > 0)
        utf8.truncate(lineEnd + 1);
    return QString::fromUtf8(utf8);
}

} // namespace RealNotes
