#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

class UserDefaults;

// The note list's display settings (FILEBROWSER_DISLAY_*), read once per relist.
struct NoteRowSettings
{
    double titleFontSize = 12; // T
    double infoFontSize = 11;  // I
    bool showDates = true;
    bool showPreview = false;
    int previewLineCount = 2; // N

    static NoteRowSettings fromDefaults(const UserDefaults &defaults);

    // Every row has this height: the title line plus L info lines, where L is 2 for
    // the dates plus N for the preview.
    double rowHeight() const;
    // How many characters of the note the preview shows.
    int previewCharacterCount() const { return showPreview ? qMax(0, previewLineCount) * 50 : 0; }
};

// What one row of the note list shows. The painting is the widget's business; the
// texts and the rules that pick them are here.
struct NoteRow
{
    QString fileName;     // with extension: the list's model entry
    QString title;        // the file name without its extension
    bool deleted = false; // the file went away since it was listed
    int dotLabel = 0;     // the label whose colour the dot has; 0: no dot
    bool hasAttachments = false;
    QString displayTitle; // the title, maybe shortened, with the paperclip mark
    QString createdLine;  // "Created: <date>" (empty when dates are off)
    QString modifiedLine;
    QString preview; // empty when the preview is off

    // The row's whole text, as the list's accessibility and drag code read it.
    QString text() const;
};

// Builds the rows of one notebook folder. The width function measures a title in
// the bold title font; tests give a simple one.
class NoteRowBuilder
{
public:
    using WidthFunction = std::function<double(const QString &)>;

    NoteRowBuilder(const QString &folderWithSlash, const NoteRowSettings &settings,
                   WidthFunction titleWidth);

    // `loadedTitle` and `popupLabel` give the loaded note a dot in the label chosen in
    // the toolbar while its file carries none yet.
    NoteRow build(const QString &fileName, const QString &loadedTitle = QString(),
                  int popupLabel = 0) const;

    // The widest a title may be before it is shortened.
    static constexpr double maximumTitleWidth = 240;
    static QString paperclipMark();
    // "%@ ...%@": the first k characters and the mark, where k follows from the
    // width; the whole text when k falls outside 1 .. length - 1.
    static QString shortenedTitle(const QString &title, const QString &mark, bool labelled,
                                  const WidthFunction &width);
    // An attachment folder counts when it holds an entry other than the two
    // bookkeeping files other programs leave there.
    static bool folderHoldsAttachments(const QString &folder);
    // The attachment folder of a note: the folder named like its title beside a
    // plain note, the "assets" folder inside a package.
    static QString attachmentFolderPath(const QString &folderWithSlash, const QString &fileName);
    // The first `characters` UTF-16 units of the file read as UTF-8, reading no more
    // of the file than those can take and never ending inside a character. A
    // package gives the start of its text file.
    static QString previewText(const QString &path, int characters);
    // Long date with short time, in the user interface language.
    QString formatDate(const QDateTime &date) const;

private:
    QString folder_;
    NoteRowSettings settings_;
    WidthFunction titleWidth_;
    // Long date with short time, the formatter made once: one per
    // row would cost more than everything else a row needs.
    std::shared_ptr<icu::DateFormat> dates_;
    QString createdLabel_;
    QString modifiedLabel_;
};
