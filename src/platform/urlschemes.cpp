#include "platform/urlschemes.h"

#include <QByteArray>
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

    // The engine shows only pages of ours, which reach no network; nor may a page's
    // peer connection, which no request filter sees. No UDP but through a proxy, and
    // every connection (relays over TCP too) through a proxy that leads nowhere, with
    // the loopback itself not exempted. The proxy's address is the limited broadcast
    // address: the system refuses a TCP connection to it before any packet is sent,
    // and no account, root included, can listen there (a loopback port can be
    // listened on by root, or by anyone where low ports are open). Read when the first
    // view starts the engine.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const QByteArray &flag :
         {QByteArray("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"),
          QByteArray("--proxy-server=socks5://") + deadEndProxy,
          QByteArray("--proxy-bypass-list=<-loopback>")})
        flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
