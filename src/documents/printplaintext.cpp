#include "documents/printplaintext.h"

#include "documents/printsettingkeys.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "platform/guithread.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextFrameFormat>

#include <optional>

namespace {

QPrinter *sharedPrinter = nullptr;
// What workers lay pages out with: the shared printer's paper and margins as the
// window's thread last set them.
QMutex pageLayoutMutex;
std::optional<QPageLayout> lastPageLayout;

void deleteSharedPrinter()
{
    delete sharedPrinter;
    sharedPrinter = nullptr;
}

bool isSet(const QString &value)
{
    return value != QLatin1String(PrintSettingKeys::NotSet);
}

qreal pointsFromText(const QString &value)
{
    return UserDefaults::doubleFromValue(value);
}

// Margins a hand-edited store could hold that leave no page to print on: negative
// margins count as none, and margins that leave less than an inch either way give
// way to the standard ones, so that the text never runs off the paper or into a
// page of no height.
QMarginsF usableMargins(const QMarginsF &wanted, const QSizeF &paper)
{
    const QMarginsF margins(qMax(0.0, wanted.left()), qMax(0.0, wanted.top()),
                            qMax(0.0, wanted.right()), qMax(0.0, wanted.bottom()));
    const qreal minimumArea = PrintPlainText::standardMargin;
    if (paper.width() - margins.left() - margins.right() < minimumArea ||
        paper.height() - margins.top() - margins.bottom() < minimumArea) {
        const qreal m = PrintPlainText::standardMargin;
        return QMarginsF(m, m, m, m);
    }
    return margins;
}

} // namespace

QString PrintPlainText::printedFontFamily(const QString &family)
{
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        return family;
    // The family the standard font resolves to, as the font list names it.
    return QFontInfo(QGuiApplication::font()).family();
}

PrintPlainText::Settings PrintPlainText::settingsFromDefaults(const UserDefaults &defaults)
{
    namespace P = PrintSettingKeys;
    namespace E = EditorSettingKeys;
    Settings settings;
    if (defaults.boolForKey(P::Printer_UseCustomSettings)) {
        settings.fontName = defaults.stringForKey(P::Printer_FontType);
        settings.fontSize = defaults.stringForKey(P::Printer_FontSize);
        settings.lineSpacing = defaults.stringForKey(P::Printer_LineHeight);
        settings.paragraphSpacing = defaults.stringForKey(P::Printer_Paragraph_Height);
        settings.indent = defaults.stringForKey(P::Printer_Paragraph_Indention);
        settings.margins = QMarginsF(defaults.doubleForKey(P::Printer_PageMargin_Left),
                                     defaults.doubleForKey(P::Printer_PageMargin_Top),
                                     defaults.doubleForKey(P::Printer_PageMargin_Right),
                                     defaults.doubleForKey(P::Printer_PageMargin_Bottom));
    } else {
        // The editor keys hold numbers; as text they read the same way as the
        // print settings' pop-up titles.
        settings.fontName = defaults.stringForKey(E::TextViewFontStyle);
        settings.fontSize = defaults.stringForKey(E::TextViewFontSize);
        settings.lineSpacing = defaults.stringForKey(E::TextViewLineSpacing);
        settings.paragraphSpacing = defaults.stringForKey(E::TextViewParagraphSpacing);
        settings.indent = defaults.stringForKey(E::TextViewHeadlineIndention);
        settings.margins =
            QMarginsF(standardMargin, standardMargin, standardMargin, standardMargin);
    }
    return settings;
}

PrintPlainText::Settings PrintPlainText::currentSettings()
{
    return settingsFromDefaults(UserDefaults::standard());
}

QPrinter &PrintPlainText::printInfo()
{
    if (!GuiThread::check("The shared printer")) {
        // Never the shared one: a printer of this thread's own, with the same set-up.
        thread_local QPrinter workerPrinter(QPrinter::HighResolution);
        workerPrinter.setPageLayout(pageLayout());
        return workerPrinter;
    }
    if (!sharedPrinter) {
        sharedPrinter = new QPrinter(QPrinter::HighResolution);
        // The printer object talks to the print system; it goes before the
        // application does.
        qAddPostRoutine(deleteSharedPrinter);
    }
    const QSizeF paper = sharedPrinter->pageLayout().fullRect(QPageLayout::Point).size();
    sharedPrinter->setFullPage(false);
    sharedPrinter->setPageMargins(usableMargins(currentSettings().margins, paper),
                                  QPageLayout::Point);
    const QMutexLocker lock(&pageLayoutMutex);
    lastPageLayout = sharedPrinter->pageLayout();
    return *sharedPrinter;
}

QPageLayout PrintPlainText::pageLayout()
{
    if (GuiThread::isCurrent() && QCoreApplication::instance())
        return printInfo().pageLayout();
    {
        const QMutexLocker lock(&pageLayoutMutex);
        if (lastPageLayout)
            return *lastPageLayout;
    }
    const QPageSize a4(QPageSize::A4);
    const QSizeF paper = a4.size(QPageSize::Point);
    return QPageLayout(a4, QPageLayout::Portrait, usableMargins(currentSettings().margins, paper),
                       QPageLayout::Point);
}

PrintPlainText::PrintOperation PrintPlainText::plainTextPrintOperation(const QString &plainText,
                                                                       const Settings &settings,
                                                                       const QPageLayout &paper)
{
    PrintOperation operation;
    operation.text = plainText;
    operation.settings = settings;
    const QSizeF paperSize = QPageLayout(paper.pageSize(), paper.orientation(), QMarginsF())
                                 .fullRect(QPageLayout::Point)
                                 .size();
    operation.pageLayout =
        QPageLayout(paper.pageSize(), paper.orientation(),
                    usableMargins(settings.margins, paperSize), QPageLayout::Point);

    auto document = std::make_shared<QTextDocument>();
    document->setUndoRedoEnabled(false);
    // The page margins are the only margins: the text starts at the printable area.
    document->setDocumentMargin(0);
    const QSizeF printable = operation.pageLayout.paintRect(QPageLayout::Point).size();
    document->setPageSize(QSizeF(EditorDefaults::pixelsForPoints(printable.width()),
                                 EditorDefaults::pixelsForPoints(printable.height())));

    // A family the system does not have leaves the standard font, in the size asked for.
    document->setDefaultFont(EditorDefaults::fontForSettings(printedFontFamily(settings.fontName),
                                                             pointsFromText(settings.fontSize)));
    document->setPlainText(plainText);

    // Paper is white and ink black, whatever colours the editor shows.
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setBackground(Qt::white);
    document->rootFrame()->setFrameFormat(frame);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat ink;
    ink.setForeground(Qt::black);
    cursor.mergeCharFormat(ink);

    QTextBlockFormat paragraph;
    bool anySet = false;
    if (isSet(settings.lineSpacing)) {
        paragraph.setLineHeight(
            EditorDefaults::pixelsForPoints(pointsFromText(settings.lineSpacing)),
            QTextBlockFormat::LineDistanceHeight);
        anySet = true;
    }
    if (isSet(settings.indent)) {
        paragraph.setTextIndent(EditorDefaults::pixelsForPoints(pointsFromText(settings.indent)));
        anySet = true;
    }
    if (isSet(settings.paragraphSpacing)) {
        paragraph.setTopMargin(
            EditorDefaults::pixelsForPoints(pointsFromText(settings.paragraphSpacing)));
        anySet = true;
    }
    if (anySet)
        cursor.mergeBlockFormat(paragraph);

    operation.document = std::move(document);
    return operation;
}

PrintPlainText::PrintOperation
PrintPlainText::plainTextPrintOperationForTextview(const QTextEdit *textView)
{
    const QString text = textView ? textView->toPlainText() : QString();
    return plainTextPrintOperation(text, currentSettings(), printInfo().pageLayout());
}

PrintPlainText::PrintOperation
PrintPlainText::plainTextPrintOperationForTextview(const QPlainTextEdit *textView)
{
    const QString text = textView ? textView->toPlainText() : QString();
    return plainTextPrintOperation(text, currentSettings(), printInfo().pageLayout());
}

void PrintPlainText::print(const PrintOperation &operation, QPrinter &printer)
{
    if (!operation.document)
        return;
    const QPageLayout chosen = printer.pageLayout();
    PrintOperation relaid;
    const PrintOperation *printout = &operation;
    if (!chosen.pageSize().isEquivalentTo(operation.pageLayout.pageSize()) ||
        chosen.orientation() != operation.pageLayout.orientation()) {
        relaid = plainTextPrintOperation(operation.text, operation.settings, chosen);
        printout = &relaid;
    }
    printer.setFullPage(false);
    if (!printer.setPageLayout(printout->pageLayout)) {
        // The printer cannot print that close to the edge; the text is scaled into
        // what it can print, still fitting the width.
        Log::message(QStringLiteral("Printing: the printer refused the page margins"));
    }
    printout->document->print(&printer);
}

void PrintPlainText::runOperationModalForWindow(const PrintOperation &operation, QWidget *window)
{
    QPrinter &printer = printInfo();
    printer.setPageLayout(operation.pageLayout);
    auto *dialog = new QPrintDialog(&printer, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [operation, &printer] { print(operation, printer); });
    dialog->open();
}
