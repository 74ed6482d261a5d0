#pragma once

#include <QString>

class UserDefaults;

// The full-screen pane's background image: a copy of the chosen file in the
// support folder, under one fixed name whatever the file's format.
class FullscreenBackgroundImage
{
public:
    static constexpr char FullscreenBackgroundImageKey[] = "FullscreenBackgroundImage";

    // Support folder + "/FullScBgImage.png".
    static QString destinationPath();
    // Replaces the copy by the file at `source` (its bytes unchanged) and stores the
    // copy's path in FullscreenBackgroundImage and as the full-screen mode's picture.
    // A failed copy is not reported; the settings name the destination all the same.
    static QString install(UserDefaults &defaults, const QString &source);
};
