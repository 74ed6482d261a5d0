#include "documents/notetextreader.h"

#include "platform/filemanager.h"
#include "platform/textencoding.h"

#include <QFile>
#include <QFileInfo>

namespace {
// The name without what follows its last dot; a leading dot starts no extension.
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}
} // namespace

NoteTextReader::Result NoteTextReader::readTextFile(const QString &path)
{
    Result result;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("%1 does not exist").arg(path);
        return result;
    }
    result.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    auto [encoding, text] = TextEncoding::detect(bytes);
    result.ok = true;
    result.encoding = encoding;
    result.text = text;
    return result;
}

NoteTextReader::Result NoteTextReader::readNote(const QString &notePath)
{
    if (!isPackage(notePath))
        return readTextFile(notePath);
    const QString textFile = packageTextFile(notePath);
    if (textFile.isEmpty()) {
        Result result;
        result.error = QStringLiteral("the package %1 holds no text file").arg(notePath);
        return result;
    }
    return readTextFile(textFile);
}

QString NoteTextReader::packageTextFile(const QString &packagePath)
{
    QString found;
    for (const QString &name : FileManager::contentsOfDirectory(packagePath)) {
        const QString path = packagePath + QLatin1Char('/') + name;
        // A text file that is a link out of the package is not the note's text: the
        // note would show another file's contents.
        if (withoutExtension(name) == QLatin1String("text") && !FileManager::isDirectory(path) &&
            !FileManager::leadsOutside(path, packagePath))
            found = path;
    }
    return found;
}

bool NoteTextReader::isPackage(const QString &notePath)
{
    return QFileInfo(notePath).suffix() == QLatin1String("textbundle");
}
