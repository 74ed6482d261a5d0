#include "platform/window/urlschemes.h"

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

    // Read when the first view starts the engine.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

QByteArray UrlSchemes::engineFlags(const QByteArray &userFlags)
{
    // The engine shows only pages of ours, which reach no network; nor may a page's
    // peer connection, which no request filter sees. No UDP but through a proxy, and
    // every connection (relays over TCP too) through a proxy that leads nowhere, with
    // the loopback itself not exempted. The proxy's address is the limited broadcast
    // address: the system refuses a TCP connection to it before any packet is sent,
    // and no account, root included, can listen there (a loopback port can be
    // listened on by root, or by anyone where low ports are open). Nor is any host
    // name looked up: a looked-up name reaches the name servers of whoever owns its
    // domain, and a page may write anything into it (a relay's name is looked up
    // before its connection goes to the proxy). Our
    // schemes have no host to look up. A page's script objects are held to a size the
    // engine itself enforces (its script engine's old space, where they end up): a
    // page can outgrow any reading of its memory between two readings. After the
    // user's own switches: ours come last and win (a script-engine switch of the
    // user's is replaced). The engine reads quotes, so a quote the user left open
    // (which would take all of ours into one value of the user's) is closed first.
    QByteArray flags = userFlags;
    if (flags.count('"') % 2 != 0)
        flags += '"';
    for (const QByteArray &flag :
         {QByteArray("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"),
          QByteArray("--proxy-server=socks5://") + deadEndProxy,
          QByteArray("--proxy-bypass-list=<-loopback>"),
          QByteArray("--host-resolver-rules=\"") + noHostNames + '"',
          QByteArray("--js-flags=--max-old-space-size=") + QByteArray::number(scriptHeapMegabytes)})
        flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
    return flags;
}
