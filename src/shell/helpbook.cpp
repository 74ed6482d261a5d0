/*
 * Picks the help book's language folder and derives from it the frame page's URL, page file paths,
 * the window title and the script that switches pages. The constructor falls back to English when
 * the language's folder is missing or its name fails the page-name check. Page names pass
 * isValidPageName before they reach the script.
 */
#include "shell/helpbook.h"

#include "platform/bundle.h"
#include "platform/window/urlschemes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

HelpBook::HelpBook(const QString &language)
{
    const QString root = helpbookRoot();
    // The language is checked like a page name before it is joined to a path; "fr" without a "fr"
    // folder gives "en".
    const bool ownBook = !language.isEmpty() && isValidPageName(language) && !root.isEmpty() &&
                         QFileInfo(root + QLatin1Char('/') + language).isDir();
    langCode_ = ownBook ? language : QStringLiteral("en");
    // Without a help book the path stays empty while the language is still chosen.
    if (!root.isEmpty())
        helpbookPath_ = root + QLatin1Char('/') + langCode_;
}

QString HelpBook::helpbookRoot()
{
    const QString root = Bundle::pathForResource(QStringLiteral("helpbook"), QString());
    // cleanPath drops a trailing slash and "." parts, so joined paths have single separators.
    return root.isEmpty() ? QString() : QDir::cleanPath(root);
}

QUrl HelpBook::indexUrl() const
{
    QUrl url;
    url.setScheme(QLatin1String(UrlSchemes::helpScheme));
    url.setHost(QLatin1String(UrlSchemes::helpHost));
    // "de" gives the path "/de/index.htm" under the help scheme's host.
    url.setPath(QStringLiteral("/%1/index.htm").arg(langCode_));
    return url;
}

QString HelpBook::pagePath(const QString &page) const
{
    return helpbookPath_ + QLatin1Char('/') + page + QStringLiteral(".htm");
}

QString HelpBook::windowTitle() const
{
    // Only German gets a translated word; every other language says "Help".
    return QStringLiteral("%1 %2").arg(Bundle::name(), langCode_ == QLatin1String("de")
                                                           ? QStringLiteral("Hilfe")
                                                           : QStringLiteral("Help"));
}

bool HelpBook::isValidPageName(const QString &page)
{
    // Empty names and names over 200 characters are refused.
    if (page.isEmpty() || page.size() > 200)
        return false;
    for (const QChar c : page) {
        // ASCII only: "é", "." and "/" are refused, so "../x" fails.
        const bool asciiLetterOrDigit = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                        (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!asciiLetterOrDigit && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

QString HelpBook::scriptForPage(const QString &page)
{
    if (!isValidPageName(page))
        return QString();
    // The name goes in as a JSON string, never pasted into the script's text.
    const QByteArray quoted =
        QJsonDocument(QJsonArray{page + QStringLiteral(".htm")}).toJson(QJsonDocument::Compact);
    // "[\"name.htm\"]" without its brackets.
    const QString literal = QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    // "start" gives document.getElementById('theIFrame').src = "start.htm";
    return QStringLiteral("document.getElementById('theIFrame').src = %1;").arg(literal);
}
