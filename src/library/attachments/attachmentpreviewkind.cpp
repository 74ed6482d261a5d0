/*
 * Sorts attachment file names into preview kinds by their extension alone, with no reading of the
 * file. Media extensions come from a fixed list, image extensions from the formats QImageReader
 * reports plus a few aliases and PDF, and text types from the shared MIME database matched by
 * extension only. The media and image sets are each built once, on first use, in function-local
 * statics.
 */
#include "library/attachments/attachmentpreviewkind.h"

#include "library/notefile/notelisting.h"

#include <QImageReader>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

QString AttachmentPreviewKind::extension(const QString &fileName)
{
    // Delegates to the note listing's rule, so attachments and notes split names the same way.
    return NoteListing::pathExtension(fileName);
}

bool AttachmentPreviewKind::isMediaExtension(const QString &lowerCaseExtension)
{
    // Built once; the lookup is exact, so callers must lower-case first, as kindForFileName does.
    static const QSet<QString> media = [] {
        const char *const names[] = {
            "mp2",  "dvc!", "adts", "mp3",  "scc",  "mp4",  "m1s",  "qhtm", "mpa", "m4p",
            "qtz",  "gsm",  "mxfd", "aiff", "m1v",  "rtsp", "qt",   "aif",  "m3u", "midi",
            "sdp",  "ac-3", "mpg",  "m4v",  "amc",  "mpeg", "qtpf", "cel",  "3gp", "sdv",
            "dif",  "dat",  "3gpp", "mpm",  "grip", "caff", "cdda", "au",   "snd", "smf",
            "qht",  "flc",  "attr", "mov",  "dv",   "pls",  "smi",  "skin", "mpv", "amr",
            "m15",  "3gp2", "mqv",  "m1a",  "sml",  "wav",  "m2a",  "fli",  "ac3", "avi",
            "mpg4", "m4a",  "swa",  "bwf",  "aac",  "m4b",  "kar",  "vfw",  "dvd", "m75",
            "3g2",  "smil", "atr",  "embd", "mid",  "sd2",  "caf",  "aifc", "ulw"};
        QSet<QString> set;
        for (const char *name : names)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return media.contains(lowerCaseExtension);
}

bool AttachmentPreviewKind::isImageExtension(const QString &extension)
{
    static const QSet<QString> formats = [] {
        QSet<QString> set;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            set.insert(QString::fromLatin1(format).toLower());
        // The image formats whose readers go by other names, and PDF, which the
        // panel shows as the picture of its first page.
        set.insert(QStringLiteral("jpg"));
        set.insert(QStringLiteral("jpeg"));
        set.insert(QStringLiteral("tif"));
        set.insert(QStringLiteral("tiff"));
        set.insert(QStringLiteral("pdf"));
        return set;
    }();
    // An empty extension is turned away before the lookup; the lookup lower-cases, so "PNG"
    // matches the set's "png".
    return !extension.isEmpty() && formats.contains(extension.toLower());
}

bool AttachmentPreviewKind::isTextExtension(const QString &extension)
{
    if (extension.isEmpty())
        return false;
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    return type.isValid() && type.inherits(QStringLiteral("text/plain"));
}

AttachmentPreviewKind::Kind AttachmentPreviewKind::kindForFileName(const QString &fileName)
{
    const QString ext = extension(fileName);
    // Case-sensitive: "PDF" misses here and lands in Image, since the image set holds "pdf" and
    // the lookup there lower-cases.
    if (ext == QLatin1String("pdf"))
        return Pdf;
    if (isImageExtension(ext))
        return Image;
    if (isMediaExtension(ext.toLower()))
        return Media;
    // Also case-sensitive: "HTML" falls through to the text test.
    if (ext == QLatin1String("htm") || ext == QLatin1String("html"))
        return WebPage;
    // "rtf" is turned away even when its type counts as text; an RTF name in another case still
    // reaches the text test.
    if (ext != QLatin1String("rtf") && isTextExtension(ext))
        return Text;
    return NotDisplayable;
}
