/*
 * Decides what the preview's web view may load and what a clicked link does. It also gathers the
 * web and mail addresses a page's HTML writes in href attributes. isAllowedRequest passes only the
 * view's own scheme and data, blob and about; isAllowedInFrame narrows that further for frames.
 * linksWrittenIn gives each gathered address linkKey's spelling, so an address the engine reports
 * can be matched against the page's text.
 */
#include "library/preview/previewpolicy.h"

#include "platform/window/urlschemes.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>

bool PreviewPolicy::isAllowedRequest(const QUrl &url)
{
    return isAllowedRequest(url, QLatin1String(UrlSchemes::previewScheme));
}

bool PreviewPolicy::isAllowedRequest(const QUrl &url, const QString &ownScheme)
{
    static const QStringList local = {QStringLiteral("data"), QStringLiteral("blob"),
                                      QStringLiteral("about")};
    // The URL's scheme is lowered, and ownScheme is compared as given, so an ownScheme with
    // capitals never matches.
    const QString scheme = url.scheme().toLower();
    return scheme == ownScheme || local.contains(scheme);
}

bool PreviewPolicy::isAllowedInFrame(const QUrl &url, const QString &ownScheme)
{
    if (!isAllowedRequest(url, ownScheme))
        return false;
    // Data, blob and about addresses pass a frame unchecked; only files of the own scheme are
    // judged by type.
    if (url.scheme().toLower() != ownScheme)
        return true;
    static const QMimeDatabase types;
    // The type comes from the decoded path's extension alone. An unknown extension gives a type
    // that does not inherit XML, so it is allowed.
    const QMimeType type =
        types.mimeTypeForFile(url.path(QUrl::FullyDecoded), QMimeDatabase::MatchExtension);
    return !type.inherits(QStringLiteral("application/xml"));
}

PreviewPolicy::LinkAction PreviewPolicy::actionForLink(const QUrl &target, const QUrl &current)
{
    // A target that differs from the shown page only in its fragment stays in the page. With an
    // empty current address, or a target without a fragment, the case falls through.
    if (target.hasFragment() && !current.isEmpty() &&
        target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment))
        return LinkAction::StayInPage;
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return LinkAction::OpenExternally;
    return LinkAction::Ignore;
}

namespace {

// The character references a link's address may be written with.
QString withoutCharacterReferences(QStringView text)
{
    // Decimal references take up to seven digits and hexadecimal ones up to six, with or without
    // the semicolon; only the five listed names are known.
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|(amp|lt|gt|quot|apos));?"));
    QString result;
    qsizetype from = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(from, match.capturedStart() - from);
        char32_t code = 0;
        if (match.hasCaptured(1))
            code = match.capturedView(1).toUInt();
        else if (match.hasCaptured(2))
            code = match.capturedView(2).toUInt(nullptr, 16);
        else {
            const QStringView name = match.capturedView(3);
            // apos is the one name left when none of the others matched.
            code = name == u"amp"    ? U'&'
                   : name == u"lt"   ? U'<'
                   : name == u"gt"   ? U'>'
                   : name == u"quot" ? U'"'
                                     : U'\'';
        }
        // A zero or too large number leaves nothing in place of its reference: "&#0;" vanishes
        // from the result.
        if (code > 0 && code <= 0x10FFFF)
            result += QString::fromUcs4(&code, 1);
        from = match.capturedEnd();
    }
    result += text.mid(from);
    return result;
}

void addLinksIn(QStringView html, QSet<QString> &links)
{
    // The value may be quoted with either quote or left unquoted up to a blank, a quote or a ">".
    // Blanks may stand around the "=", and the name may be in any case.
    static const QRegularExpression attribute(
        QStringLiteral("href\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = attribute.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringView value = match.hasCaptured(1)   ? match.capturedView(1)
                                  : match.hasCaptured(2) ? match.capturedView(2)
                                                         : match.capturedView(3);
        const QString key = PreviewPolicy::linkKey(
            QUrl(withoutCharacterReferences(value).trimmed(), QUrl::TolerantMode));
        // An address that is not a web or mail address gives an empty key and is left out.
        if (!key.isEmpty())
            links.insert(key);
    }
}

} // namespace

QSet<QString> PreviewPolicy::linksWrittenIn(QStringView html)
{
    QSet<QString> links;
    addLinksIn(html, links);
    // A document written into an attribute (a frame's srcdoc) spells its quotes as
    // references.
    if (html.contains(QLatin1Char('&')))
        addLinksIn(withoutCharacterReferences(html), links);
    return links;
}

QString PreviewPolicy::linkKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || (!web && scheme != QLatin1String("mailto")))
        return QString();
    // Dot segments are resolved, so /a/../b and /b share a key.
    QUrl key = url.adjusted(QUrl::NormalizePathSegments);
    key.setScheme(scheme);
    // A mailto address keeps its text apart from the lowered scheme and resolved segments.
    if (web) {
        key.setHost(key.host().toLower());
        if (key.port() == (scheme == QLatin1String("http") ? 80 : 443))
            key.setPort(-1);
        if (key.path().isEmpty())
            key.setPath(QStringLiteral("/"));
    }
    return key.toString(QUrl::FullyEncoded);
}
