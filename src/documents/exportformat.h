#pragma once

#include <QString>
#include <QStringList>

// The formats of the export window (ExportFormatList): the format pop-up's item tags
// and the format string each stands for, and what a format asks of the window's
// other choices.
class ExportFormat
{
public:
    static constexpr int count = 10;
    static constexpr int epubTag = 6;

    // "txt", "doc", "rtf", "rtfd", "html", "pdf", "epub", "odt", "textbundle",
    // "textpack": the format of tag 0 to 9.
    static QStringList formats();
    // The format of a tag; a tag outside 0 to 9 names plain text.
    static QString formatForTag(int tag);
    // The tag of a format; -1 for none of the list.
    static int tagForFormat(const QString &format);
    // The key of the format's title in the "Export" strings table.
    static QString titleKey(int tag);

    // What a format makes of the one-or-many choice. An ePub is always one book: the
    // choice is greyed and set to one joined document; every other format leaves
    // the user's choice standing.
    struct Options
    {
        bool choiceEnabled = true;
        bool forcesJoined = false;
        bool showsBookDetails = false;
    };
    static Options optionsForTag(int tag);

    // Whether the format's document is a folder (a package) rather than one file.
    static bool makesFolder(const QString &format);
};
