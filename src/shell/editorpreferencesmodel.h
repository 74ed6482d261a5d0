#pragma once

#include <QColor>
#include <QStringList>

class UserDefaults;

// The lists the editor pane offers and its reset, apart from the widgets.
class EditorPreferencesModel
{
public:
    // The four text colours of the system the reset goes back to.
    struct SystemColours
    {
        QColor text;
        QColor selectedText;
        QColor selectedTextBackground;
        QColor textBackground;
    };

    // "8" to "84", 22 sizes.
    static QStringList fontSizeTitles();
    // "0" to "20": line height and paragraph spacing.
    static QStringList spacingTitles();
    // "0" to "60" in steps of 5.
    static QStringList indentionTitles();
    // " - " (no inset), then "2" to "200" in steps of 2.
    static QStringList paddingTitles();

    // The colours of the application palette now.
    static SystemColours currentSystemColours();

    // Writes the reset values: font, size and alignment, the five colours, the
    // custom background off, spacing and insets, then the caret and I-beam settings.
    static void resetTextviewSettings(UserDefaults &defaults, const SystemColours &colours);
};
