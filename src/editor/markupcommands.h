#pragma once

#include "editor/textcommands.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The markup the Markup menu writes around or in front of the selection, in the note's
// markup language. Every edit's undo puts the selected text back and selects it.
class MarkupCommands
{
public:
    // The fixed, unlocalized names of the block transforms' undo steps.
    static constexpr const char *blockTransformName = "Block-Transform";
    static constexpr const char *markupInsertName = "Markup Insert";
    // What the date command inserts: 0 date and time, 1 the date, 2 the time.
    static constexpr const char *onlyAddDateUsingShortcutKey = "CD_OnlyAddDateUsingShortcut";

    // The template of `type` for `language` in the bundle's template file, read afresh;
    // std::nullopt when the file, the language or the type is missing.
    static std::optional<QString> markupTemplateForType(const QString &language,
                                                        const QString &type);
    // The same from a template file of the caller's choosing.
    static std::optional<QString> markupTemplateForType(const QString &language,
                                                        const QString &type, const QString &path);

    // Every "{*}" filled with the selected text; the caret goes into the markup when
    // nothing was selected and after it otherwise.
    static TextCommandResult performMarkupInsertion(const QString &text, EditRange selection,
                                                    const QString &markupTemplate);
    // `prefix` in front of every line of the selection, or at the caret.
    static TextCommandResult transformBlockWithTemplate(const QString &text, EditRange selection,
                                                        const QString &prefix);
    // "1. ", "2. ", ... in front of every line of the selection, or "1. " at the caret.
    static TextCommandResult transformBlockWithNumbers(const QString &text, EditRange selection);
    static TextCommandResult transformBlockToHTMLListWithTemplate(const QString &text,
                                                                  EditRange selection,
                                                                  const QString &tagName);
    static TextCommandResult transformBlockToBBCODEListWithTemplate(const QString &text,
                                                                    EditRange selection,
                                                                    const QString &tagName);
    // `inserted` in place of the selection, the caret after it.
    static TextCommandResult insertString(const QString &text, EditRange selection,
                                          const QString &inserted);

    // Each line of `text` in `itemTemplate` (its one "%1"), joined with line feeds.
    static QString complexListFromString(const QString &text, const QString &itemTemplate);

    // "headline1" to "headline6" for the tags 801 to 806.
    static std::optional<QString> headlineTypeForTag(int tag);

    // What the date command inserts for a value of CD_OnlyAddDateUsingShortcut.
    static QString dateStringForSetting(qint64 setting, const QDateTime &now);
};
