/*
 * Computes the text edits for markup commands as pure functions of the text and the selection,
 * applying nothing itself. Each returns a TextCommandResult with the range to replace, the
 * replacement, the caret afterwards and the undo information. Every selection is first clamped
 * into the text. Insertion templates come from a shortcutMarkups property list keyed by language
 * and then type, and a {*} placeholder in them stands for the selected text.
 */
#include "editor/markupcommands.h"

#include "platform/bundle.h"
#include "shared/datehelper.h"
#include "shared/propertylist.h"

#include <QStringList>
#include <QVariantMap>

namespace {
const QString placeholder = QStringLiteral("{*}");

// The caret is left collapsed at the given position, and undo restores the original selection.
// Callers pass either an undo key or an undo name, with the other null.
TextCommandResult replaceSelection(EditRange selection, const QString &replacement, qsizetype caret,
                                   const char *undoKey, const char *undoName)
{
    TextCommandResult result;
    result.outcome = TextCommandResult::Outcome::Edit;
    result.range = selection;
    result.replacement = replacement;
    result.selection = {caret, 0};
    result.undoSelection = selection;
    result.undoKey = undoKey;
    result.undoName = undoName;
    return result;
}

EditRange clampedSelection(const QString &text, EditRange selection)
{
    // The location is limited to 0..size and the length to what remains after it; for example,
    // text of 10 with location 8 and length 5 becomes {8, 2}.
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, text.size());
    return {location, std::clamp<qsizetype>(selection.length, 0, text.size() - location)};
}

TextCommandResult replaceSelectionWith(const QString &text, EditRange selection,
                                       const QString &replacement, const char *undoName)
{
    selection = clampedSelection(text, selection);
    // The caret ends right after the inserted text.
    return replaceSelection(selection, replacement, selection.location + replacement.size(),
                            nullptr, undoName);
}

// Each selected line becomes an item through the item template. Then the frame's %1 gets the tag
// name and %2 the items; for example, ul with lines a and b gives <ul>, two tab-indented li lines
// and </ul>.
TextCommandResult list(const QString &text, EditRange selection, const QString &frame,
                       const QString &itemTemplate, const QString &tagName)
{
    selection = clampedSelection(text, selection);
    const QString items = MarkupCommands::complexListFromString(
        text.mid(selection.location, selection.length), itemTemplate);
    return replaceSelectionWith(text, selection, frame.arg(tagName, items),
                                MarkupCommands::blockTransformName);
}
} // namespace

std::optional<QString> MarkupCommands::markupTemplateForType(const QString &language,
                                                             const QString &type)
{
    return markupTemplateForType(
        language, type,
        Bundle::pathForResource(QStringLiteral("shortcutMarkups"), QStringLiteral("plist")));
}

std::optional<QString> MarkupCommands::markupTemplateForType(const QString &language,
                                                             const QString &type,
                                                             const QString &path)
{
    // An empty path, an unreadable file, a wrong value type at either level or a missing entry all
    // give no template.
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QVariant> root = PropertyList::readFromFile(path);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant templates = root->toMap().value(language);
    if (templates.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant found = templates.toMap().value(type);
    if (found.typeId() != QMetaType::QString)
        return std::nullopt;
    return found.toString();
}

TextCommandResult MarkupCommands::performMarkupInsertion(const QString &text, EditRange selection,
                                                         const QString &markupTemplate)
{
    selection = clampedSelection(text, selection);
    const QString selected = text.mid(selection.location, selection.length);
    QString inserted = markupTemplate;
    // Every {*} is replaced by the selection, which may be empty.
    inserted.replace(placeholder, selected);
    qsizetype caret = selection.location + inserted.size();
    // With nothing selected, the caret goes where the first placeholder was, between the opening
    // and closing markup. For example, <b>{*}</b> at location 10 puts the caret at 13. Without a
    // placeholder, the caret goes after the whole template.
    if (selection.length == 0) {
        const qsizetype opening = markupTemplate.indexOf(placeholder);
        caret = selection.location + (opening >= 0 ? opening : markupTemplate.size());
    }
    return replaceSelection(selection, inserted, caret, "UNDO_SET_MARKUP", nullptr);
}

TextCommandResult MarkupCommands::transformBlockWithTemplate(const QString &text,
                                                             EditRange selection,
                                                             const QString &prefix)
{
    selection = clampedSelection(text, selection);
    // An empty selection gets the prefix alone, as an insertion.
    if (selection.length == 0)
        return replaceSelectionWith(text, selection, prefix, markupInsertName);
    // Each line of the selection gets the prefix, including the empty last line that follows a
    // trailing newline.
    QStringList lines = text.mid(selection.location, selection.length).split(u'\n');
    for (QString &line : lines)
        line.prepend(prefix);
    return replaceSelectionWith(text, selection, lines.join(u'\n'), blockTransformName);
}

TextCommandResult MarkupCommands::transformBlockWithNumbers(const QString &text,
                                                            EditRange selection)
{
    selection = clampedSelection(text, selection);
    if (selection.length == 0)
        return replaceSelectionWith(text, selection, QStringLiteral("1. "), markupInsertName);
    QStringList lines = text.mid(selection.location, selection.length).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i] = QStringLiteral("%1. %2").arg(i + 1).arg(lines[i]);
    return replaceSelectionWith(text, selection, lines.join(u'\n'), blockTransformName);
}

TextCommandResult MarkupCommands::transformBlockToHTMLListWithTemplate(const QString &text,
                                                                       EditRange selection,
                                                                       const QString &tagName)
{
    return list(text, selection, QStringLiteral("<%1>\n%2\n</%1>"), QStringLiteral("\t<li>%1</li>"),
                tagName);
}

TextCommandResult MarkupCommands::transformBlockToBBCODEListWithTemplate(const QString &text,
                                                                         EditRange selection,
                                                                         const QString &tagName)
{
    return list(text, selection, QStringLiteral("[%1]\n%2\n[/%1]"), QStringLiteral("\t[li]%1[/li]"),
                tagName);
}

TextCommandResult MarkupCommands::insertString(const QString &text, EditRange selection,
                                               const QString &inserted)
{
    return replaceSelectionWith(text, selection, inserted, markupInsertName);
}

QString MarkupCommands::complexListFromString(const QString &text, const QString &itemTemplate)
{
    // Each line fills %1 of the item template, and an empty text still yields one item.
    QStringList items = text.split(u'\n');
    for (QString &item : items)
        item = itemTemplate.arg(item);
    return items.join(u'\n');
}

std::optional<QString> MarkupCommands::headlineTypeForTag(int tag)
{
    // Tags 801 to 806 map to headline1 through headline6; for example, 803 gives headline3.
    if (tag < 801 || tag > 806)
        return std::nullopt;
    return QStringLiteral("headline%1").arg(tag - 800);
}

QString MarkupCommands::dateStringForSetting(qint64 setting, const QDateTime &now)
{
    DateHelper helper;
    // Settings 0, 1 and 2 pick the long date, the short date and hours-and-minutes; any other
    // value gives an empty string.
    switch (setting) {
    case 0:
        return helper.insertLongDate(now);
    case 1:
        return helper.insertShortDate(now);
    case 2:
        return helper.timeHoursAndMinutesFromDate(now);
    default:
        return QString();
    }
}
