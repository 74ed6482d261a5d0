#pragma once

#include <QVariantMap>

// The fall-back values of the print settings (PrintSettingKeys). Registered once at
// start-up; never written to the store, so a value the user has stored always wins.
class PrintPlainTextDefaults
{
public:
    // Registers standardPrintPlainTextDefaults() with the standard user defaults.
    static void registerStandardPrintPlainTextDefaults();

    // The ten fall-backs.
    static QVariantMap standardPrintPlainTextDefaults();
};
