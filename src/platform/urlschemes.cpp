#include "platform/urlschemes.h"

#include <QWebEngineUrlScheme>

void UrlSchemes::registerSchemes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    for (const char *name : {previewScheme, helpScheme}) {
        QWebEngineUrlScheme scheme(name);
        // A host and a path, so that relative references and "#anchor" jumps work as
        // on the web. Secure, so that the page is a secure context of its own; neither
        // local (which would let it reach file: URLs) nor allowed local access.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}
