#pragma once

#include <QString>

// How the preview panel shows an attachment, decided from its file name alone.
// The rules are tried in order; the first that fits decides:
//   1. the extension is "pdf" (exactly)                      -> Pdf
//   2. an image type (the readable image formats, and PDF in any case, whose first
//      page is shown as a picture)                            -> Image
//   3. the lower-cased extension is an audio or video type   -> Media
//   4. the extension is "htm" or "html" (exactly)            -> WebPage
//   5. a text type, other than "rtf" (exactly)               -> Text
//   6. everything else, among them RTF, RTFD and web archives, which nothing here
//      can show                                              -> NotDisplayable
class AttachmentPreviewKind
{
public:
    enum Kind { Pdf, Image, Media, WebPage, Text, NotDisplayable };

    static Kind kindForFileName(const QString &fileName);

    // The extension as the rules read it ("" for none; a leading dot is no extension).
    static QString extension(const QString &fileName);
    // Lower-cased extensions of the audio and video types the panel plays.
    static bool isMediaExtension(const QString &lowerCaseExtension);
    // An extension (any case) whose files are images the panel can show.
    static bool isImageExtension(const QString &extension);
    // An extension whose type is a kind of plain text.
    static bool isTextExtension(const QString &extension);
};
