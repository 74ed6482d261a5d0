#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// What the preview's web view may do. A note's HTML is untrusted: its scripts run
// (the converters' in-page anchors need them), but the page reaches nothing beyond
// itself, its attachments and its own data, and a clicked link leaves the view.
class PreviewPolicy
{
public:
    // A sub-resource or navigation the view may load: the preview's own scheme,
    // data:, blob: and about: only; local files (file:) and every remote request
    // (http, https, ws, ftp, ...) are refused.
    static bool isAllowedRequest(const QUrl &url);
    // The same for a view served under another scheme of ours (the help window).
    static bool isAllowedRequest(const QUrl &url, const QString &ownScheme);
    // A document a frame of the page may show. An HTML file of the attachments is
    // served under the page's own policy; an XML document (XHTML, SVG, XSLT ...)
    // cannot carry it and could run scripts, so no frame shows one (an image
    // element still does, without scripts).
    static bool isAllowedInFrame(const QUrl &url, const QString &ownScheme);

    enum class LinkAction {
        StayInPage,     // a jump within the page shown (only its fragment differs)
        OpenExternally, // http, https and mailto go to the desktop's handler
        Ignore,         // anything else does nothing
    };
    // A link the user clicked in the page showing `current`.
    static LinkAction actionForLink(const QUrl &target, const QUrl &current);

    // The web and mail addresses the HTML text `html` links to, as written in its
    // href attributes (also those of a document written into a frame's srcdoc
    // attribute), each spelled as linkKey spells it. An address a script makes up
    // later is none of them.
    static QSet<QString> linksWrittenIn(QStringView html);
    // One spelling for the addresses the web engine and a page's text give for the
    // same web or mail address; empty for anything else.
    static QString linkKey(const QUrl &url);
};
