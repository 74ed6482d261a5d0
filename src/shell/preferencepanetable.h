#pragma once

#include <QString>

#include <optional>
#include <span>

// The panes of the preferences window by toolbar tag, in toolbar order, with the
// key and strings table of each pane's window title.
class PreferencePaneTable
{
public:
    enum Tag {
        General = 1,
        Editor = 2,
        Typography = 3,
        Appearance = 4,
        Fullscreen = 5,
        Printer = 8,
        MultiMarkdownExe = 9,
        CriticMarkup = 10,
        Folders = 12,
        InterpreterPane = 13,
        BatchReplace = 14,
        StyleSheets = 15,
    };
    // The pane a first showing of the window opens with.
    static constexpr int initialTag = Folders;

    struct Entry
    {
        int tag;
        const char *titleKey;
        const char *table;
    };

    static std::span<const Entry> entries();
    static std::optional<Entry> entryForTag(int tag);
    // The localized window title for `tag`; a null string for an unknown tag.
    static QString titleForTag(int tag);
};
