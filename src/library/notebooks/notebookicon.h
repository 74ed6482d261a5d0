#pragma once

#include "library/notebooks/notebookrecord.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// A notebook's icon: the file ".DiaryIcon.png" in its folder. Written by the
// notebook preferences, read by everything that shows notebooks.
class NotebookIcon
{
public:
    static constexpr char fileName[] = ".DiaryIcon.png";
    // Icons larger than this in either direction are stored at exactly this size.
    static constexpr int maximumSide = 200;
    // The canvas of an icon made from a dropped text or a file's type icon.
    static constexpr int dropSide = 250;

    // The icon file of a notebook folder; a null string for a notebook without a
    // folder (there is no folder to put it in, and the root is none).
    static QString iconPath(const QString &folder);

    // What is stored for `image`: stretched to 200 x 200 when wider or higher than
    // 200, otherwise the image itself.
    static QImage imageForStoring(const QImage &image);

    // The record's icon; a null image when it has none or no folder.
    static QImage load(const NotebookRecord &record);
    // Writes the icon as PNG into the record's folder, replacing an older one.
    static bool save(const QImage &image, const NotebookRecord &record);
    // Removes the icon file; a missing file is no error.
    static bool reset(const NotebookRecord &record);

    // The names of the built-in icons in `folder` (PNG files), sorted ignoring case;
    // none when the folder is missing.
    static QStringList builtInIconNames(const QString &folder);

    // A dropped text, drawn in white on a transparent square.
    static QImage imageFromText(const QString &text);
    // A dropped file: its picture when it is an image, else the icon of its type.
    static QImage imageFromFile(const QString &path);

    // How a notebook is shown (sidebar, pop-ups): the icon in its folder, else the
    // theme's folder icon; without either a tile with the notebook's initial (the
    // folder's name when `name` is empty).
    static QPixmap forFolder(const QString &folder, const QSize &size,
                             const QString &name = QString());
    // The tile drawn when there is no icon to show: the initial of `name`.
    static QPixmap placeholder(const QString &name, const QSize &size);
    // The unselected look of a sidebar button: grey levels, the transparency kept.
    static QImage grayScale(const QImage &image);
};
