/*
 * Builds the edit for a CriticMarkup command. The tag picks a template, the selected text goes in
 * at its "%@", and the result replaces the selection. The caret is placed inside the construct,
 * and undo restores the old selection.
 */
#include "editor/criticmarkupinsertion.h"

#include <algorithm>

std::optional<QString> CriticMarkupInsertion::templateForTag(int tag)
{
    switch (tag) {
    case 210:
        // Tag 210 has an empty template, so it deletes the selection.
        return QString();
    case 211:
        return QStringLiteral("{==%@==}{>><<}");
    case 212:
        return QStringLiteral("{++%@++}");
    case 213:
        return QStringLiteral("{>>%@<<}");
    case 214:
        return QStringLiteral("{--%@--}");
    case 215:
        return QStringLiteral("{~~%@~>~~}");
    default:
        return std::nullopt;
    }
}

TextCommandResult CriticMarkupInsertion::addCriticsMarkup(const QString &text, EditRange selection,
                                                          int tag)
{
    const std::optional<QString> construct = templateForTag(tag);
    if (!construct)
        return TextCommandResult::nothing();
    // The selection is clamped to the text first, so a location or length past its end cannot
    // reach beyond it.
    selection.location = std::clamp<qsizetype>(selection.location, 0, text.size());
    selection.length = std::clamp<qsizetype>(selection.length, 0, text.size() - selection.location);
    const qsizetype s = selection.location;
    const qsizetype l = selection.length;
    QString inserted = *construct;
    inserted.replace(QStringLiteral("%@"), text.mid(s, l));
    // Nothing to replace and nothing to insert: no change, and no undo step for one.
    if (l == 0 && inserted.isEmpty())
        return TextCommandResult::nothing();

    qsizetype caret = s + inserted.size();
    // Examples at 10: with nothing selected, tag 212 gives "{++++}" with the caret at 13, between
    // the marks. With "ab" selected, tag 211 puts the caret at 10 + 2 + 9 = 21, between ">>" and
    // "<<", and tag 215 at 17, just after "~>".
    if (l == 0)
        caret = s + 3;
    else if (tag == 211)
        caret = s + l + 9;
    else if (tag == 215)
        caret = s + l + 5;
    // The empty construct of 210 has no braces to stand in.
    caret = std::min(caret, s + inserted.size());

    TextCommandResult result;
    result.outcome = TextCommandResult::Outcome::Edit;
    result.range = selection;
    result.replacement = inserted;
    result.selection = {caret, 0};
    // Undo brings back the selection as clamped above.
    result.undoSelection = selection;
    result.undoName = undoActionName;
    return result;
}
