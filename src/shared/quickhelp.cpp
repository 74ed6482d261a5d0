/*
 * Resolves a control's tag to a quick-help name through a fixed table, then reads that name's JSON
 * file from the bundle's QuickHelp folder into a QuickHelpEntry in the language chosen at
 * construction. Each failure on the way (unknown tag, no file, oversized or unopenable file,
 * malformed JSON) ends in the same error entry from notFound(). edgeFor turns an entry's edge text
 * into a popover side.
 */
#include "shared/quickhelp.h"

#include "platform/bundle.h"
#include "platform/log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// A quick-help file is a few hundred bytes; anything much bigger is not one.
constexpr qint64 largestQuickHelpFile = 256 * 1024;

// The entry for every failure: placed at the top, with an empty detail so no help-book page is
// offered.
QuickHelpEntry notFound()
{
    return {QStringLiteral("Error"), QStringLiteral("Quickhelp not found"), QStringLiteral("top"),
            QString()};
}

} // namespace

// Only the exact text "de" selects German; "de_DE", "DE" or an empty string all give "en".
QuickHelp::QuickHelp(const QString &language)
    : systemLang_(language == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en"))
{
}

const QMap<int, QString> &QuickHelp::idMap()
{
    // Built once on the first call and shared by every instance; a tag absent here gives the error
    // entry.
    static const QMap<int, QString> map = {
        {101, QStringLiteral("Add File")},
        {201, QStringLiteral("SetupTempFolder")},
        {202, QStringLiteral("Prefs_File_ColorLabel")},
        {203, QStringLiteral("Prefs_File_Openwith")},
        {301, QStringLiteral("Prefs_Editor_IBeam")},
        {302, QStringLiteral("Prefs_Editor_Highlight")},
        {401, QStringLiteral("Prefs_Typo_AutoCapitalization")},
        {402, QStringLiteral("Prefs_Typo_SpellingSuggestions")},
        {501, QStringLiteral("Prefs_NormPages")},
        {502, QStringLiteral("Readability_Explanation")},
        {1001, QStringLiteral("Warning_Formatted_Printer_Settings")},
    };
    return map;
}

QuickHelpEntry QuickHelp::contentsForID(int tag) const
{
    const auto found = idMap().constFind(tag);
    if (found == idMap().constEnd())
        return notFound();
    return contentsForName(found.value());
}

QuickHelpEntry QuickHelp::contentsForName(const QString &name) const
{
    const QString path =
        Bundle::pathForResource(name, QStringLiteral("txt"), QStringLiteral("QuickHelp"));
    QFile file(path);
    // A missing resource gives an empty path; the size test comes before opening, so a file over
    // 256 KiB is refused without reading it.
    if (path.isEmpty() || file.size() > largestQuickHelpFile || !file.open(QIODevice::ReadOnly))
        return notFound();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Log::message(QStringLiteral("ERROR Json %1").arg(error.errorString()));
        return notFound();
    }
    const QJsonObject top = document.object();
    // Title and text live under the language key, while edge and detail sit at the top level and
    // are shared by both languages.
    const QJsonObject texts = top.value(systemLang_).toObject();
    QuickHelpEntry entry;
    entry.title = texts.value(QLatin1String("title")).toString();
    entry.text = texts.value(QLatin1String("text")).toString();
    entry.edge = top.value(QLatin1String("edge")).toString();
    entry.detail = top.value(QLatin1String("detail")).toString();
    // A file without this language's texts would show an empty popover.
    if (entry.title.isEmpty() && entry.text.isEmpty()) {
        const QJsonObject english = top.value(QLatin1String("en")).toObject();
        entry.title = english.value(QLatin1String("title")).toString();
        entry.text = english.value(QLatin1String("text")).toString();
    }
    return entry;
}

// Case-sensitive: "Top" or an empty string gives Right, as does any other unrecognized text.
QuickHelp::Edge QuickHelp::edgeFor(const QString &edge)
{
    if (edge == QLatin1String("top"))
        return Edge::Top;
    if (edge == QLatin1String("bottom"))
        return Edge::Bottom;
    if (edge == QLatin1String("left"))
        return Edge::Left;
    return Edge::Right;
}
