#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which local files may go into an exported document: the note's own attachments
// and nothing else. A note is untrusted; a reference like "/some/secret.txt" or
// "file:///etc/hostname" in it must not carry that file into a document that the
// user sends away.
class ExportReferences
{
public:
    // The page with its local references limited to the note's attachments. An image
    // whose source is a file inside `attachmentFolder` (resolved against
    // `baseFolder`, links followed) names that file by its full path, and every other
    // image naming a local file gives way to its stand-in (below). Every other element
    // that would load something (frames, embedded objects, media, style sheet links,
    // scripts) is removed whatever it names, a network address too: a reader must
    // fetch nothing while it reads the page. Images with network and data: sources are
    // left to the caller.
    static QString limitedToAttachments(const QString &page, const QString &baseFolder,
                                        const QString &attachmentFolder);

    // The page with every picture whose source is a local file outside the note's
    // attachments replaced by its stand-in (below); the attachments' pictures and
    // network or data: sources stay as written. The preview and the books use it, so
    // that such a picture shows alike everywhere.
    static QString withOutsidePicturesReplaced(const QString &page, const QString &baseFolder,
                                               const QString &attachmentFolder);
    // What is shown for a picture that is not read: its description, or where it has
    // none, a short note naming the file ("[Picture a.png is not an attachment]").
    static QString pictureStandInText(const QString &description, const QString &source);
    // The same as HTML: a span of the class "picture-not-attached".
    static QString pictureStandInHtml(const QString &description, const QString &source);

    // pandoc's tree of a document (its JSON form) with every image that is neither
    // one of the note's attachments nor data: replaced by its stand-in text, and each
    // attachment named by its full path, as pandoc reads a path ("%", "#" and "?"
    // escaped as in a URL): what pandoc then writes embeds nothing else.
    // Nothing when the tree cannot be read.
    static std::optional<QByteArray> limitedPandocTree(const QByteArray &json,
                                                       const QString &baseFolder,
                                                       const QString &attachmentFolder);

    // The full path of the attachment a source names: empty when the source is no
    // local file reference, or the file is not inside `attachmentFolder`.
    static QString attachmentForSource(const QString &source, const QString &baseFolder,
                                       const QString &attachmentFolder);

    // A source that names a local file: a path, or a file: URL (data: and network
    // addresses, "//host" among them, are not).
    static bool isLocalFileSource(const QString &source);
};
