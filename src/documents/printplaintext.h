#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPrinter;
class QTextDocument;
class QPlainTextEdit;
class QTextEdit;
class QWidget;
class UserDefaults;

// Thread rules: printInfo(), print() and runOperationModalForWindow() run on the
// window's thread only; pageLayout(), the settings and plainTextPrintOperation() on
// any thread.
//
// Prints a note as its plain text, not as rendered HTML: a copy of the text, black on
// white, in the typography of either the print settings or the editor settings.
//
// Building the printout is kept apart from printing it: plainTextPrintOperation makes
// the laid-out document from the text, the settings and the paper alone, so that what
// a page will show can be checked without a printer. Everything the document holds is
// in points of the paper; its page is the paper's printable area, so the text always
// fits the page width and is not centred.
class PrintPlainText
{
public:
    // What a printout is made with, read from the settings at the moment of printing.
    struct Settings
    {
        QString fontName;
        // Points as text; a text that is no number counts as 0.
        QString fontSize;
        // Points as text, or PrintSettingKeys::NotSet to leave that part of the
        // paragraph style alone.
        QString lineSpacing;
        QString paragraphSpacing;
        QString indent;
        // Page margins in points.
        QMarginsF margins;
    };

    // A printout ready to go to a printer: the note's text, what it was built with,
    // the paper with its margins, and the document laid out for that paper.
    struct PrintOperation
    {
        QString text;
        Settings settings;
        QPageLayout pageLayout;
        std::shared_ptr<QTextDocument> document;
    };

    // The margins every printout gets when the print settings are not used.
    static constexpr qreal standardMargin = 72.0;

    // Custom settings on: the print settings with their margins; off: the editor's
    // font, size and spacings with 72-point margins, whatever the margin keys hold.
    static Settings settingsFromDefaults(const UserDefaults &defaults);
    // The family a printout is set in when `family` is asked for: the standard font's
    // when the system has no such family (or none is named).
    static QString printedFontFamily(const QString &family);
    static Settings currentSettings();

    // The application's print settings: one printer object kept for the whole run, so
    // that the paper and printer chosen last are offered again. Each call sets its
    // margins from the current settings. The printer belongs to the window's thread:
    // elsewhere this aborts in tests (and logs, using a printer of its own, for users).
    static QPrinter &printInfo();
    // The paper and margins of printInfo() as it was last asked for on the window's
    // thread (on that thread, as it is now). Callable from any thread: exports made on
    // a worker lay their pages out with it. Before printInfo() was ever asked for, A4
    // with the margins of the current settings.
    static QPageLayout pageLayout();

    // The printout of `plainText` on `paper` (its size and orientation; the margins
    // come from `settings`).
    static PrintOperation plainTextPrintOperation(const QString &plainText,
                                                  const Settings &settings,
                                                  const QPageLayout &paper);
    // The printout of a copy of the text view's plain text (none of its formatting)
    // on the paper of printInfo(), with the current settings.
    static PrintOperation plainTextPrintOperationForTextview(const QTextEdit *textView);
    static PrintOperation plainTextPrintOperationForTextview(const QPlainTextEdit *textView);

    // Sends the printout to `printer`. When the printer holds other paper than the
    // printout was laid out for (the user chose it in the print dialog), the text is
    // laid out again for that paper first.
    static void print(const PrintOperation &operation, QPrinter &printer);

    // Shows the print dialog of printInfo() as a window-modal dialog on `window` and
    // prints when the user accepts it. Returns at once.
    static void runOperationModalForWindow(const PrintOperation &operation, QWidget *window);
};
