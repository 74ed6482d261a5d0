#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The small picture of an attachment: the image itself for a readable picture,
// the first page of a PDF document, and nothing for anything else (the pane shows
// the icon of its type then). Safe to call from any thread; reading is bounded by
// the image reader's allocation limit, and files that are no regular files
// (devices, pipes) are never opened.
class AttachmentThumbnail
{
public:
    static constexpr int side = 100;

    // A picture fitting into `bounds`, aspect ratio kept; null when there is none.
    static QImage forFile(const QString &path, const QSize &bounds = QSize(side, side));
    // The image at `path` scaled to fit into `bounds` (null bounds: full size),
    // decoded no larger than needed; null when it cannot be read.
    static QImage readImage(const QString &path, const QSize &bounds);
    // The first page of the PDF at `path`, rendered to fit into `bounds`.
    static QImage firstPdfPage(const QString &path, const QSize &bounds);
};
