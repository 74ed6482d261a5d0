/*
 * Names the eight built-in style sheets and finds each one's bundle copy by its name, the type
 * "css" and bundleSubdirectory.
 */
#include "documents/builtinstylesheets.h"

#include "platform/bundle.h"

QStringList BuiltInStyleSheets::availableStylesNames()
{
    return {QStringLiteral("Delicious_Dark"),  QStringLiteral("Delicious_Light"),
            QStringLiteral("Manuscript_Dark"), QStringLiteral("Manuscript_Light"),
            QStringLiteral("Markup_Dark"),     QStringLiteral("Markup_Light"),
            QStringLiteral("Standard_Dark"),   QStringLiteral("Standard_Light")};
}

QString BuiltInStyleSheets::bundlePathForStyle(const QString &name)
{
    return Bundle::pathForResource(name, QStringLiteral("css"), bundleSubdirectory());
}
