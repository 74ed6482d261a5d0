/*
 * Turns one listed file into the NoteRow the list shows: the title, the colour-label dot, the
 * attachment mark, localized created and modified lines, and a text preview. NoteRowSettings read
 * from user defaults decide which of these a row holds and give the fixed row height. A
 * NoteRowBuilder is made once per listing with the folder, the settings and a title-width
 * function, and owns an ICU date formatter for the program's language. build() then reads each
 * file's label, attachment folder, dates and leading bytes when a row is asked for.
 */
#include "library/notelist/noterowbuilder.h"

#include "library/notefile/colorlabel.h"
#include "library/notefile/notefile.h"
#include "library/notefile/notelisting.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

namespace {

const QString table = QStringLiteral("Localizable");

// The fallback is used only when the key is absent; a stored value is used as it is.
double numberOr(const UserDefaults &defaults, const char *key, double fallback)
{
    const QString name = QLatin1String(key);
    return defaults.contains(name) ? defaults.doubleForKey(name) : fallback;
}

bool boolOr(const UserDefaults &defaults, const char *key, bool fallback)
{
    const QString name = QLatin1String(key);
    return defaults.contains(name) ? defaults.boolForKey(name) : fallback;
}

} // namespace

NoteRowSettings NoteRowSettings::fromDefaults(const UserDefaults &defaults)
{
    NoteRowSettings settings;
    settings.titleFontSize = numberOr(defaults, "FILEBROWSER_DISLAY_TITLE_FONT_SIZE", 12);
    settings.infoFontSize = numberOr(defaults, "FILEBROWSER_DISLAY_INFOTEXT_FONT_SIZE", 11);
    settings.showDates = boolOr(defaults, "FILEBROWSER_DISLAY_DATES_ROWS", true);
    settings.showPreview = boolOr(defaults, "FILEBROWSER_DISLAY_NUMBER_ROWS", false);
    settings.previewLineCount = int(numberOr(defaults, "FILEBROWSER_DISLAY_NUMBER_ROWS_COUNT", 2));
    return settings;
}

double NoteRowSettings::rowHeight() const
{
    // With title 12, info 11, dates on and preview off: there are 2 lines at 14 each, and 28 + 12
    // + 5 gives a row height of 45.
    const int lines = (showDates ? 2 : 0) + (showPreview ? qMax(0, previewLineCount) : 0);
    const double perLine = infoFontSize < 13 ? infoFontSize + 3 : infoFontSize + 4;
    return perLine * lines + titleFontSize + 5;
}

QString NoteRow::text() const
{
    if (deleted)
        return QStringLiteral("  %1\n%2")
            .arg(title, StringsTable::text(table, QStringLiteral("FILE_HAS_BEEN_DELETED")));
    // The dot needs a label here but not a preview; an empty but non-null preview still adds a
    // newline.
    QString result = dotLabel ? QStringLiteral("  \u25C9 ") : QStringLiteral("  ");
    result += displayTitle;
    if (!createdLine.isEmpty() || !modifiedLine.isEmpty())
        result += QStringLiteral("\n    ") + createdLine + QStringLiteral("\n    ") + modifiedLine;
    if (!preview.isNull())
        result += QLatin1Char('\n') + preview;
    return result;
}

// createDateTimeInstance can return null, and formatDate then yields an empty date.
NoteRowBuilder::NoteRowBuilder(const QString &folderWithSlash, const NoteRowSettings &settings,
                               WidthFunction titleWidth)
    : folder_(folderWithSlash), settings_(settings), titleWidth_(std::move(titleWidth)),
      dates_(icu::DateFormat::createDateTimeInstance(
          icu::DateFormat::kLong, icu::DateFormat::kShort,
          icu::Locale::createFromName(Language::getLanguage().toLatin1().constData()))),
      createdLabel_(StringsTable::text(table, QStringLiteral("FILE_LISTING_CREATED"))),
      modifiedLabel_(StringsTable::text(table, QStringLiteral("FILE_LISTING_MODIFIED")))
{
}

QString NoteRowBuilder::paperclipMark()
{
    return QStringLiteral(" \U0001F4CE");
}

QString NoteRowBuilder::shortenedTitle(const QString &title, const QString &mark, bool labelled,
                                       const WidthFunction &width)
{
    const QString whole = title + mark;
    const double measured = width ? width(whole) : 0;
    // Without a width function the measure is 0, so the whole title is always kept.
    if (measured <= maximumTitleWidth)
        return whole;
    // The cut scales the length by how far the title overshoots, less a margin that is bigger for
    // labelled rows. For example, 40 characters measuring twice the maximum and unlabelled give 40
    // × 0.5 − 3 = 17.
    const qsizetype k =
        qsizetype(double(whole.size()) * (maximumTitleWidth / measured)) - (labelled ? 6 : 3);
    // A cut that is too small, or one that would keep nearly everything, leaves the title whole.
    if (k < 1 || k > whole.size() - 1)
        return whole;
    // The cut never reaches into the mark, which is put back whole after " ...".
    qsizetype cut = qMin(k, title.size());
    // Never leave half of a surrogate pair behind.
    if (cut > 0 && title.at(cut - 1).isHighSurrogate())
        --cut;
    return title.left(cut) + QStringLiteral(" ...") + mark;
}

QString NoteRowBuilder::attachmentFolderPath(const QString &folderWithSlash,
                                             const QString &fileName)
{
    // A textbundle keeps its attachments inside the package; any other note keeps them in a
    // sibling folder named like the note without its extension.
    if (NoteListing::pathExtension(fileName) == QLatin1String("textbundle"))
        return folderWithSlash + fileName + QStringLiteral("/assets");
    return folderWithSlash + NoteListing::deletingPathExtension(fileName);
}

bool NoteRowBuilder::folderHoldsAttachments(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return false;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        // These two names alone do not count as attachments.
        if (name != QLatin1String(".DS_Store") && name != QLatin1String(".video.html"))
            return true;
    }
    return false;
}

QString NoteRowBuilder::previewText(const QString &path, int characters)
{
    if (characters <= 0)
        return QString();
    QString filePath = path;
    if (QFileInfo(path).isDir()) {
        // A package: its text file is the entry named "text" with any extension.
        const QStringList entries =
            QDir(path).entryList({QStringLiteral("text.*")}, QDir::Files, QDir::Name);
        if (entries.isEmpty())
            return QString();
        // The names are sorted, so when several match, the last by name is read.
        filePath = path + QLatin1Char('/') + entries.last();
    }
    // Three bytes of UTF-8 make at most one UTF-16 unit, four make two. A FIFO named
    // like a note would hold the list up in open(): only a regular file is read.
    const RegularFile::Contents contents = RegularFile::read(filePath, qint64(characters) * 3 + 3);
    if (!contents.ok)
        return QString();
    const QByteArray &prefix = contents.bytes;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder keeps an incomplete last sequence back instead of emitting it.
    QString text = decoder.decode(prefix);
    if (text.size() > characters) {
        qsizetype cut = characters;
        // Cutting right after a high surrogate would split a pair, so the cut moves one unit back.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

QString NoteRowBuilder::formatDate(const QDateTime &date) const
{
    if (!date.isValid() || !dates_)
        return QString();
    icu::UnicodeString text;
    dates_->format(UDate(date.toMSecsSinceEpoch()), text);
    // ICU strings are UTF-16 code units, the layout QChar has, so the buffer goes straight into a
    // QString.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

NoteRow NoteRowBuilder::build(const QString &fileName, const QString &loadedTitle,
                              int popupLabel) const
{
    NoteRow row;
    row.fileName = fileName;
    row.title = NoteListing::deletingPathExtension(fileName);
    const QString path = folder_ + fileName;
    const QFileInfo info(path);
    // A file gone since the listing becomes a deleted row with no label, dates or preview.
    if (!info.exists()) {
        row.deleted = true;
        row.displayTitle = row.title;
        return row;
    }
    // The file's own label wins; the popup label is used only on the row whose title is the loaded
    // note's.
    const int label = ColorLabel::labelForFile(path);
    if (ColorLabel::isLabel(label))
        row.dotLabel = label;
    else if (!loadedTitle.isEmpty() && loadedTitle == row.title && ColorLabel::isLabel(popupLabel))
        row.dotLabel = popupLabel;

    row.hasAttachments = folderHoldsAttachments(attachmentFolderPath(folder_, fileName));
    // Only the file's own label widens the shortening margin; a popup label does not.
    row.displayTitle = shortenedTitle(row.title, row.hasAttachments ? paperclipMark() : QString(),
                                      ColorLabel::isLabel(label), titleWidth_);
    if (settings_.showDates) {
        // Each save makes a new file: the note keeps its first creation date itself.
        const QDateTime created = NoteFile::creationDate(path);
        // An invalid date still leaves the label and ": ", followed by an empty date.
        row.createdLine = createdLabel_ + QStringLiteral(": ") + formatDate(created);
        row.modifiedLine = modifiedLabel_ + QStringLiteral(": ") + formatDate(info.lastModified());
    }
    if (settings_.showPreview)
        row.preview = previewText(path, settings_.previewCharacterCount());
    return row;
}
