#pragma once

#include <QStringList>

// The built-in preview style sheets. Each is a bundle resource of type "css" in the
// "BuiltInStyleSheets" folder of the resources; the working copies live in the "BuiltInStyleSheets"
// folder of the support folder.
class BuiltInStyleSheets
{
public:
    // "Delicious_Dark", "Delicious_Light", ... in list order.
    static QStringList availableStylesNames();
    // The bundle's copy of a built-in sheet; null when the bundle lacks it.
    static QString bundlePathForStyle(const QString &name);
    // The resources subfolder that holds them.
    static QString bundleSubdirectory() { return QStringLiteral("CSSStyles"); }
};
