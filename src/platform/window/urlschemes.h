#pragma once

#include <QByteArray>

// URL schemes of our own that the web views serve themselves. The web engine must
// know them before the application object exists, so main() and every test runner
// call registerSchemes() first thing.
class UrlSchemes
{
public:
    // The preview's page and the note's attachments: "lorewick-preview://note/" is
    // the page, every other path a file of the note's attachment folder. It is not a
    // local scheme: a page served through it cannot read file: URLs.
    static constexpr const char *previewScheme = "lorewick-preview";
    static constexpr const char *previewHost = "note";
    // The help book: "lorewick-help://book/<lang>/<page>.htm", served only from the
    // bundle's help book folder, under the same rules as the preview.
    static constexpr const char *helpScheme = "lorewick-help";
    static constexpr const char *helpHost = "book";

    // The proxy every connection of the engine is sent to ("host:port"): one that
    // leads nowhere.
    static constexpr const char *deadEndProxy = "255.255.255.255:9";
    // The engine's rule for host names: none is found, and none is asked of the
    // system's name service.
    static constexpr const char *noHostNames = "MAP * ~NOTFOUND";
    // The most memory, in megabytes, a renderer's script objects may take: past it the
    // engine ends the renderer, however fast a page grows and whatever else keeps the
    // program busy.
    static constexpr int scriptHeapMegabytes = 512;

    // Registers every scheme, and sets the engine-wide switches that keep the
    // engine off the network and bound its renderers' script memory; later calls do
    // nothing.
    static void registerSchemes();
    // The web engine's switches (QTWEBENGINE_CHROMIUM_FLAGS): the user's own, then
    // those that keep the engine off the network and bound its script memory.
    static QByteArray engineFlags(const QByteArray &userFlags);
};
