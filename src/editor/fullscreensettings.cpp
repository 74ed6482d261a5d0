/*
 * Supplies the full-screen mode's fall-back settings and reads and writes its two colours. Colours
 * are stored in the defaults as archived data. Reading unarchives the data under the key and falls
 * back to a computed standard when nothing usable is stored; writing archives the colour back
 * under the same key. The clock's standard colour follows the application palette's text colour.
 */
#include "editor/fullscreensettings.h"

#include "platform/userdefaults.h"
#include "shared/window/archivedvalues.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor standardBackground()
{
    QColor colour(Qt::black);
    // The mode paints only this colour's red, green and blue, so the 0.75 alpha is dropped
    // wherever the mode paints it.
    colour.setAlphaF(0.75);
    return colour;
}

QColor standardClockColour()
{
    const QColor text = QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
    // The standard background is black: a dark text colour would hide the clock.
    return text.lightness() >= 128 ? text : QColor(Qt::white);
}

QColor storedColour(const UserDefaults &defaults, const char *key, const QColor &fallBack)
{
    // A missing key, or data that does not unarchive to a colour, yields the fall-back.
    if (const std::optional<QColor> colour =
            ArchivedValues::unarchiveColor(defaults.dataForKey(QString::fromLatin1(key))))
        return *colour;
    return fallBack;
}

QByteArray archived(const QColor &colour)
{
    return ArchivedValues::archiveObject(QVariant::fromValue(colour));
}

} // namespace

QVariantMap FullScreenSettings::standardDefaults()
{
    return QVariantMap{
        {FULLSCREEN_Button_Visible, true},
        {FULLSCREEN_Show_DockMenu, false},
        {FULLSCREEN_Textview_Width, 50},
        {FULLSCREEN_Textview_Height, 50},
        {FULLLSCREEN_Main_Backgroundcolor, archived(standardBackground())},
        {FULLSCREEN_Background_Opacity, 1.0},
        {FULLSCREEN_Main_Backgroundimage_Path, QStringLiteral("")},
        {FULLSCREEN_Main_Backgroundimage_Use, false},
        {CLOCK_Show, false},
        {CLOCK_Position, 1},
        {CLOCK_Size, 25},
        {CLOCK_Color, archived(standardClockColour())},
    };
}

void FullScreenSettings::registerDefaults(UserDefaults &defaults)
{
    defaults.registerDefaults(standardDefaults());
}

QColor FullScreenSettings::backgroundColor(const UserDefaults &defaults)
{
    return storedColour(defaults, FULLLSCREEN_Main_Backgroundcolor, standardBackground());
}

QColor FullScreenSettings::clockColor(const UserDefaults &defaults)
{
    return storedColour(defaults, CLOCK_Color, standardClockColour());
}

void FullScreenSettings::setBackgroundColor(UserDefaults &defaults, const QColor &colour)
{
    defaults.setObject(archived(colour), QString::fromLatin1(FULLLSCREEN_Main_Backgroundcolor));
}

void FullScreenSettings::setClockColor(UserDefaults &defaults, const QColor &colour)
{
    defaults.setObject(archived(colour), QString::fromLatin1(CLOCK_Color));
}
