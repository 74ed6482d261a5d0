#include "shell/traynotesearch.h"

#include "library/notefile/notelisting.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QStringDecoder>

QStringList TrayNoteSearch::listNotes(const QString &folder, const QString &extension)
{
    if (folder.isEmpty())
        return {};
    const QStringList entries = QDir(folder).entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDir::Unsorted);
    QStringList notes;
    for (const QString &name : entries) {
        if (NoteListing::isNote(name, extension))
            notes.append(name);
    }
    NoteListing::sortNames(notes);
    return notes;
}

QStringList TrayNoteSearch::filter(const QStringList &names, const QString &text)
{
    if (text.trimmed().isEmpty())
        return names;
    QStringList kept;
    for (const QString &name : names) {
        if (name.contains(text, Qt::CaseInsensitive))
            kept.append(name);
    }
    return kept;
}

QString TrayNoteSearch::noteText(const QString &path)
{
    // Read as the note is opened: never a FIFO or a device, never more than a note
    // may hold, whatever the file says of its size.
    const RegularFile::Contents contents = RegularFile::readWhole(path);
    if (!contents.ok)
        return QString();
    const QByteArray &bytes = contents.bytes;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString();
    // A byte-order mark is not part of the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString TrayNoteSearch::displayName(const QString &name)
{
    return NoteListing::deletingPathExtension(name);
}
