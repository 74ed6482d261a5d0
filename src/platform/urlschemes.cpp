#include "platform/urlschemes.h"

#include <QWebEngineUrlScheme>

void UrlSchemes::registerSchemes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    QWebEngineUrlScheme preview(previewScheme);
    // A host and a path, so that relative references and "#anchor" jumps work as on
    // the web. Secure, so that the page is a secure context of its own; neither local
    // (which would let it reach file: URLs) nor allowed local access.
    preview.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    preview.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    preview.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(preview);
}
