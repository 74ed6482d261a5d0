#include "editor/personalwordlist.h"

#include "platform/regularfile.h"
#include "shared/appsupportfilepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {
constexpr qsizetype longestWord = 100;
// A word list of a person stays far below this; a bigger file is not ours.
constexpr qint64 largestFile = 16 * 1024 * 1024;

// The whole file, when it is a regular file of at most largestFile bytes: a pipe in its
// place would hold the start for good, a device like /dev/zero would never end. A
// missing file is an empty list.
bool readList(const QString &path, QByteArray *bytes)
{
    bytes->clear();
    if (!QFileInfo::exists(path))
        return true;
    RegularFile::Contents contents = RegularFile::read(path, largestFile);
    if (!contents.ok || !contents.complete)
        return false;
    *bytes = std::move(contents.bytes);
    return true;
}
} // namespace

PersonalWordList::PersonalWordList(const QString &filePath) : filePath_(filePath) {}

QString PersonalWordList::defaultFilePath()
{
    return AppSupportFilePaths::spellCheckingLibraryPath() + QStringLiteral("/personal-words.txt");
}

bool PersonalWordList::isLearnable(const QString &word)
{
    if (word.isEmpty() || word.size() > longestWord)
        return false;
    return std::none_of(word.begin(), word.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

QSet<QString> PersonalWordList::parse(const QByteArray &bytes)
{
    QSet<QString> words;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString word = line.trimmed().toString();
        if (isLearnable(word) && !word.contains(QChar::ReplacementCharacter))
            words.insert(word);
    }
    return words;
}

bool PersonalWordList::load()
{
    QByteArray bytes;
    if (!readList(filePath_, &bytes))
        return false;
    words_ = parse(bytes);
    return true;
}

QStringList PersonalWordList::words() const
{
    QStringList sorted(words_.begin(), words_.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

bool PersonalWordList::learn(const QString &word, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isLearnable(word))
        return fail(QStringLiteral("not a single word"));
    // The file is the user's as much as ours: lines we do not read as words (notes,
    // phrases, another encoding) stay exactly as they are, and words another copy of
    // the program put there meanwhile stay too. The new word goes at the end.
    // A file we cannot read whole is never written over: it may not be ours.
    QByteArray bytes;
    if (!readList(filePath_, &bytes))
        return fail(QStringLiteral("cannot read %1").arg(filePath_));
    QSet<QString> words = parse(bytes);
    if (words.contains(word)) {
        words_ = words;
        return true;
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += bytes.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    bytes += word.toUtf8();
    bytes += bytes.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    if (!QDir().mkpath(QFileInfo(filePath_).path()))
        return fail(QStringLiteral("cannot create the folder %1").arg(QFileInfo(filePath_).path()));
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(bytes);
    if (!file.commit())
        return fail(file.errorString());
    words.insert(word);
    words_ = words;
    return true;
}
