/*
 * Maps the format pop-up's item tags to format strings by their place in one fixed list, and back
 * again; the title key and the one-or-many options are worked out from the tag alone.
 */
#include "documents/exportformat.h"

QStringList ExportFormat::formats()
{
    return {QStringLiteral("txt"),     QStringLiteral("doc"),  QStringLiteral("rtf"),
            QStringLiteral("rtfd"),    QStringLiteral("html"), QStringLiteral("pdf"),
            QStringLiteral("epub"),    QStringLiteral("odt"),  QStringLiteral("textbundle"),
            QStringLiteral("textpack")};
}

QString ExportFormat::formatForTag(int tag)
{
    const QStringList list = formats();
    return tag >= 0 && tag < list.size() ? list.at(tag) : list.first();
}

int ExportFormat::tagForFormat(const QString &format)
{
    // indexOf compares with case, so "TXT" answers -1 while "txt" answers 0.
    return int(formats().indexOf(format));
}

QString ExportFormat::titleKey(int tag)
{
    // Tag 6 gives "FORMAT_EPUB"; a tag out of range goes through formatForTag and so gives
    // "FORMAT_TXT".
    return QStringLiteral("FORMAT_") + formatForTag(tag).toUpper();
}

ExportFormat::Options ExportFormat::optionsForTag(int tag)
{
    Options options;
    if (tag == epubTag) {
        options.choiceEnabled = false;
        options.forcesJoined = true;
        options.showsBookDetails = true;
    }
    return options;
}

bool ExportFormat::makesFolder(const QString &format)
{
    return format == QLatin1String("rtfd") || format == QLatin1String("textbundle");
}
