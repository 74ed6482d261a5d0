#include "library/preview/previewpolicy.h"

#include "platform/urlschemes.h"

#include <QMimeDatabase>
#include <QStringList>

bool PreviewPolicy::isAllowedRequest(const QUrl &url)
{
    return isAllowedRequest(url, QLatin1String(UrlSchemes::previewScheme));
}

bool PreviewPolicy::isAllowedRequest(const QUrl &url, const QString &ownScheme)
{
    static const QStringList local = {QStringLiteral("data"), QStringLiteral("blob"),
                                      QStringLiteral("about")};
    const QString scheme = url.scheme().toLower();
    return scheme == ownScheme || local.contains(scheme);
}

bool PreviewPolicy::isAllowedInFrame(const QUrl &url, const QString &ownScheme)
{
    if (!isAllowedRequest(url, ownScheme))
        return false;
    if (url.scheme().toLower() != ownScheme)
        return true;
    static const QMimeDatabase types;
    const QMimeType type =
        types.mimeTypeForFile(url.path(QUrl::FullyDecoded), QMimeDatabase::MatchExtension);
    return !type.inherits(QStringLiteral("application/xml"));
}

PreviewPolicy::LinkAction PreviewPolicy::actionForLink(const QUrl &target, const QUrl &current)
{
    if (target.hasFragment() && !current.isEmpty() &&
        target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment))
        return LinkAction::StayInPage;
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return LinkAction::OpenExternally;
    return LinkAction::Ignore;
}
