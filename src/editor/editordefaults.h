#pragma once

#include <QFont>
#include <QString>
#include <QVariantMap>

// The fall-back values of the editor settings (EditorSettingKeys). Registered once
// at start-up, before any editor is set up; they are never written to the store, so
// a value the user has stored always wins.
class EditorDefaults
{
public:
    // Registers standardEditorDefaults() with the standard user defaults.
    static void registerStandardEditorDefaults();

    // The 35 fall-backs. The colours are those of the application palette now,
    // archived for the store.
    static QVariantMap standardEditorDefaults();

    // Every size in the settings (font size, spacing, insets, caret) counts points
    // of a desktop where a point is one device-independent pixel. Widgets here draw
    // in device-independent pixels too, but a QFont point is logicalDpi/72 of them
    // (1.33 at 96 dpi). These two are the only place that knows: lengths go through
    // pixelsForPoints, fonts through fontForSettings.
    static qreal pixelsForPoints(qreal points);
    // The font named `family` whose em is `points` settings points; a family the
    // desktop lacks is substituted by fontconfig.
    static QFont fontForSettings(const QString &family, qreal points);
};
