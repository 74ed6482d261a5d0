/*
 * Gives the CSS text for each of the four CriticMarkup keys: the value stored in the user defaults
 * when there is one, otherwise a fixed default per key, so that keys() and defaultStyle() together
 * let a caller seed or reset every style.
 */
#include "markup/criticmarkupstyles.h"

#include "platform/userdefaults.h"

QStringList CriticMarkupStyles::keys()
{
    return {QLatin1String(highlightStyleKey), QLatin1String(addStyleKey),
            QLatin1String(commentStyleKey), QLatin1String(removeStyleKey)};
}

QString CriticMarkupStyles::defaultStyle(const QString &key)
{
    if (key == QLatin1String(highlightStyleKey))
        return QStringLiteral("background-color: #c7f1fb;font-weight: bold;color: black;");
    if (key == QLatin1String(addStyleKey))
        return QStringLiteral("background-color:yellow;border: 1px dashed red;padding: 0px 6px "
                              "0px 6px;color: black;");
    if (key == QLatin1String(commentStyleKey))
        return QStringLiteral("background-color: white;font-style: italic;font-weight: "
                              "bold;color: black;text-decoration: underline;border: 1px solid "
                              "green;padding: 0px 6px 0px 6px;");
    if (key == QLatin1String(removeStyleKey))
        return QStringLiteral("background-color:red; text-decoration: line-through;color: "
                              "white;font-weight: bold;padding: 0px 6px 0px 6px;");
    // Any key outside the four falls through to a null string, which style() also returns for such
    // a key when nothing is stored under it.
    return QString();
}

QString CriticMarkupStyles::style(const QString &key)
{
    const std::optional<QString> stored = UserDefaults::standard().optionalString(key);
    return stored ? *stored : defaultStyle(key);
}
