#include "documents/printplaintextdefaults.h"

#include "documents/printsettingkeys.h"
#include "platform/userdefaults.h"

void PrintPlainTextDefaults::registerStandardPrintPlainTextDefaults()
{
    UserDefaults::standard().registerDefaults(standardPrintPlainTextDefaults());
}

QVariantMap PrintPlainTextDefaults::standardPrintPlainTextDefaults()
{
    namespace K = PrintSettingKeys;
    const QString notSet = QString::fromLatin1(K::NotSet);
    return QVariantMap{
        {K::Printer_UseCustomSettings, true},
        {K::Printer_PageMargin_Left, 72.0},
        {K::Printer_PageMargin_Right, 72.0},
        {K::Printer_PageMargin_Top, 72.0},
        {K::Printer_PageMargin_Bottom, 72.0},
        // Kept as the user's choice even where the family is not installed: printing
        // then falls back to the standard font, and a later install is picked up.
        {K::Printer_FontType, QStringLiteral("Helvetica Neue")},
        {K::Printer_FontSize, QStringLiteral("12")},
        {K::Printer_LineHeight, notSet},
        {K::Printer_Paragraph_Height, notSet},
        {K::Printer_Paragraph_Indention, notSet},
    };
}
