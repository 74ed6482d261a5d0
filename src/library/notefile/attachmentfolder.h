#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Where a note keeps its attachments, which of the entries there the pane shows,
// and how an attachment is named and referred to. A plain note's folder is the
// folder named like the note beside it; a Textbundle note keeps them in the
// package's "assets" folder.
class AttachmentFolder
{
public:
    // "<notebook>/<title>/" for plain notes, "<notebook>/<title>.textbundle/assets/"
    // for packages. Empty for the empty title (no note is current), and for a title
    // that would leave the notebook folder ("." or "..", or one holding a slash).
    static QString pathForNote(const QString &notebookFolder, const QString &title,
                               bool packageMode);

    // A title that can name a note's file: not empty, no "/" or NUL, not "." or "..".
    static bool isValidTitle(const QString &title);

    // The attachment folder of the note `title` (with the notes' `extension`), ending
    // in "/", or an empty string when that note may have none. The title must be
    // valid and the notebook folder must exist. A plain note's folder may be missing
    // (it is made with the first attachment); when it is there it must be a real
    // folder, not a link, and the note's file must exist beside it: a folder that
    // merely shares the typed title belongs to no note. A package note must exist
    // as a real folder, and its "assets", when present, must be a real folder too.
    // Nothing outside the notebook folder is ever answered.
    static QString checkedPathForNote(const QString &notebookFolder, const QString &title,
                                      const QString &extension);

    // The two bookkeeping files other programs leave in an attachment folder.
    static bool isHiddenEntry(const QString &name);
    // The entries the pane lists: everything in the folder except the two hidden
    // files and folders without an extension (packages such as "Doc.rtfd" are
    // listed), in case-insensitive order. Empty when the folder is missing.
    static QStringList listedEntries(const QString &folderPath);
    // A name that stands for one entry directly inside a folder.
    static bool isPlainName(const QString &name);

    // Extensions, lower-cased, whose files the preview shows inline.
    static bool isImageExtension(const QString &extension);

    // The same for bytes read already, of a file with that extension.
    static QString dataUriForBytes(QByteArray bytes, const QString &extension);

    // File name to data URI for every image file directly in the folder (hidden
    // files skipped). Empty when the folder does not exist. Only what is the note's
    // counts: regular files of one name, of at most largestEmbeddedImage bytes, read
    // beneath `notebookFolder` (the folder holding the attachment folder when empty)
    // through no link, so that a folder that is a link, or is swapped for one while it
    // is read, gives nothing of what it leads to. When `wanted` is given, only the
    // files whose names it accepts are read.
    static QMap<QString, QString>
    base64ImagesDictionary(const QString &folderPath, const QString &notebookFolder = QString(),
                           const std::function<bool(const QString &name)> &wanted = {});
    static constexpr qint64 largestEmbeddedImage = 64 * 1024 * 1024;

    // A file name as the dragged image reference spells it: percent-encoded except
    // for the characters a URL query allows.
    static QString referenceName(const QString &fileName);

    // The image reference a dragged attachment becomes in the editor, in the markup
    // language with that index (1 Markdown ... 8 Markdown Extra); package notes refer
    // to "assets/<name>".
    static QString dragSnippet(const QString &fileName, qint64 markupLanguageIndex,
                               bool packageMode);

    // `name` when nothing of that name is in the folder, else the first free
    // "<base> (2).<ext>", "<base> (3).<ext>", ...
    static QString availableName(const QString &folderPath, const QString &name);

    // The file name for image data dropped without a file: the last path component
    // of the first URL that has one, made safe to use as a name; "No Title.jpg"
    // when there is none.
    static QString nameForDroppedImage(const QList<QUrl> &urls);
    // The format image data dropped under that name is written in: "jpg" for .jpg
    // and .jpeg, "png" for .png and .gif (GIF cannot be written here), "tiff" for
    // anything else.
    static QByteArray imageFormatForName(const QString &name);
    // The name the written file gets: `name` when its extension already says
    // `format`, else the name with the format's extension in place of its own, so
    // that no file claims a type it does not hold.
    static QString imageFileName(const QString &name, const QByteArray &format);
};
