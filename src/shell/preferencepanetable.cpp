/*
 * Holds the fixed list of preference panes with their toolbar tags, the key of each pane's window
 * title and the strings table that holds that key. Lookups go through this list by tag;
 * titleForTag builds on entryForTag and StringsTable.
 */
#include "shell/preferencepanetable.h"

#include "platform/stringstable.h"

namespace {
// "Localizable" is the default table.
constexpr PreferencePaneTable::Entry paneEntries[] = {
    {PreferencePaneTable::General, "PREFERENCES_GENERAL", "Localizable"},
    {PreferencePaneTable::Editor, "PREFERENCES_TEXTVIEW", "Localizable"},
    {PreferencePaneTable::Typography, "PREFERENCES_TYPOGRAPHY", "Localizable"},
    {PreferencePaneTable::Appearance, "PREFERENCES_LOOK_AND_FEEL", "Localizable"},
    {PreferencePaneTable::Fullscreen, "PREFERENCES_FULLSCREEN", "Localizable"},
    {PreferencePaneTable::Printer, "PREFERENCES_Printer", "Localizable"},
    {PreferencePaneTable::MultiMarkdownExe, "PREFERENCES_MULTIMARKDOWN_TITLE",
     "Preferences_MultiMarkdownExe-Add"},
    {PreferencePaneTable::CriticMarkup, "PREFERENCES_CRITICMARKUP_TITLE",
     "Preferences_CriticMarkup-Add"},
    {PreferencePaneTable::Folders, "PREFERENCES_Folders_TITLE", "Diaries-Settings"},
    {PreferencePaneTable::InterpreterPane, "PREFERENCES_MARKUPINTERPRETER_TITLE",
     "MarkupInterpreter-Add"},
    {PreferencePaneTable::BatchReplace, "PREFERENCES_FAST_BATCH_REPLACE", "Localizable"},
    {PreferencePaneTable::StyleSheets, "PREFERENCES_CSS_STYLES", "PreferencesController"},
};
} // namespace

// The array converts to a span over all twelve entries, kept in toolbar order.
std::span<const PreferencePaneTable::Entry> PreferencePaneTable::entries()
{
    return paneEntries;
}

std::optional<PreferencePaneTable::Entry> PreferencePaneTable::entryForTag(int tag)
{
    // A linear scan in which the first entry with the tag wins.
    for (const Entry &entry : paneEntries) {
        if (entry.tag == tag)
            return entry;
    }
    return std::nullopt;
}

QString PreferencePaneTable::titleForTag(int tag)
{
    const std::optional<Entry> entry = entryForTag(tag);
    // An unknown tag, such as 6, which no entry uses, gives a null QString without any
    // strings-table lookup.
    if (!entry)
        return {};
    return StringsTable::text(QString::fromLatin1(entry->table),
                              QString::fromLatin1(entry->titleKey));
}
