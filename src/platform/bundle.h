#pragma once

#include <QString>

// The application's own bundle: its resources folder, name and version.
class Bundle
{
public:
    // The folder holding the resources: $LOREWICK_RESOURCES when set, else the
    // "resources" folder beside the executable (build tree), else the install's
    // share folder, else the source tree's.
    static QString resourcesPath();

    // The resource "name.type" (type may be empty) in the resources folder or the
    // given subfolder of it; a null string when there is none.
    static QString pathForResource(const QString &name, const QString &type,
                                   const QString &subdirectory = QString());

    static QString name();           // "Lorewick"
    static QString executableName(); // "lorewick"
    static QString version();
    // The reverse-domain identifier that files written by the program name as their creator.
    static QString identifier(); // "com.quendra.lorewick"
};
