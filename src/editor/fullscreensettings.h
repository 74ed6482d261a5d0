#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

class UserDefaults;

// The settings of the full-screen writing mode: the twelve whose fall-backs are
// registered each time the mode is made, and three read without a fall-back.
class FullScreenSettings
{
public:
    static constexpr char FULLSCREEN_Button_Visible[] = "FULLSCREEN_Button_Visible";
    // Keeps the desktop's panels visible: the mode covers the screen's free area
    // instead of the whole screen.
    static constexpr char FULLSCREEN_Show_DockMenu[] = "FULLSCREEN_Show_DockMenu";
    static constexpr char FULLSCREEN_Textview_Width[] = "FULLSCREEN_Textview_Width";
    static constexpr char FULLSCREEN_Textview_Height[] = "FULLSCREEN_Textview_Height";
    // Spelled with three L. Only the colour's red, green and blue are used.
    static constexpr char FULLLSCREEN_Main_Backgroundcolor[] = "FULLLSCREEN_Main_Backgroundcolor";
    static constexpr char FULLSCREEN_Background_Opacity[] = "FULLSCREEN_Background_Opacity";
    static constexpr char FULLSCREEN_Main_Backgroundimage_Path[] =
        "FULLSCREEN_Main_Backgroundimage_Path";
    static constexpr char FULLSCREEN_Main_Backgroundimage_Use[] =
        "FULLSCREEN_Main_Backgroundimage_Use";
    static constexpr char CLOCK_Show[] = "CLOCK_Show";
    static constexpr char CLOCK_Position[] = "CLOCK_Position";
    static constexpr char CLOCK_Size[] = "CLOCK_Size";
    static constexpr char CLOCK_Color[] = "CLOCK_Color";

    // Read, never registered.
    static constexpr char FULLSCREEN_Main_Backgroundimage_Bookmark[] =
        "FULLSCREEN_Main_Backgroundimage_Bookmark";
    static constexpr char DISABLE_ANIMATIONS[] = "DISABLE_ANIMATIONS";
    static constexpr char FULLSCREEN_OUTSIDE_SCROLL[] = "FULLSCREEN_OUTSIDE_SCROLL";

    // The twelve fall-backs. The clock's colour is the desktop's text colour, or
    // white where that would not show on the black background.
    static QVariantMap standardDefaults();
    static void registerDefaults(UserDefaults &defaults);

    // Stored colours, with their fall-backs when missing or unreadable.
    static QColor backgroundColor(const UserDefaults &defaults);
    static QColor clockColor(const UserDefaults &defaults);
    static void setBackgroundColor(UserDefaults &defaults, const QColor &colour);
    static void setClockColor(UserDefaults &defaults, const QColor &colour);
};
