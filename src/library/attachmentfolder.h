#pragma once

#include <QMap>
#include <QString>

// Where a note keeps its attachments, and the image attachments as data URIs for
// the preview. A plain note's folder is the folder named like the note beside it;
// a Textbundle note keeps them in the package's "assets" folder.
class AttachmentFolder
{
public:
    // "<notebook>/<title>/" for plain notes, "<notebook>/<title>.textbundle/assets/"
    // for packages. Empty for the empty title (no note is current), and for a title
    // that would leave the notebook folder ("." or "..", or one holding a slash).
    static QString pathForNote(const QString &notebookFolder, const QString &title,
                               bool packageMode);

    // Extensions, lower-cased, whose files the preview shows inline.
    static bool isImageExtension(const QString &extension);

    // "data:image/<ext>;base64, <Base64 without line breaks>" for the file's bytes.
    // The web view cannot show TIFF, so a TIFF file is re-encoded as PNG (and
    // labelled so); a TIFF that cannot be decoded keeps its own bytes and type.
    static QString dataUriForFile(const QString &path);

    // File name to data URI for every image file directly in the folder (hidden
    // files skipped). Empty when the folder does not exist.
    static QMap<QString, QString> base64ImagesDictionary(const QString &folderPath);

    // A file name as the dragged image reference spells it: percent-encoded except
    // for the characters a URL query allows.
    static QString referenceName(const QString &fileName);
};
