#include "documents/notetextreader.h"

#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/textencoding.h"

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
    if (!QFileInfo::exists(path)) {
        result.error = QStringLiteral("%1 does not exist").arg(path);
        return result;
    }
    result.exists = true;
    // As the note is opened for the editor: a FIFO, a device or a file longer than a
    // note may be (which a link to one of /proc's endless files is) fails the read
    // with its reason instead of waiting or filling the memory.
    RegularFile::Contents contents = RegularFile::readWhole(path);
    if (!contents.ok) {
        result.error = contents.error;
        return result;
    }
    auto [encoding, text] = TextEncoding::detect(contents.bytes);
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
