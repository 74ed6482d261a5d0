#include "editor/textmarkers.h"

#include <algorithm>

namespace {
const QString opening = QStringLiteral("{*");
const QString closing = QStringLiteral("*}");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmedOfBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The marker that starts at the "{*" at `start`: up to the end of the first "*}"
// after it.
EditRange markerAt(const QString &text, qsizetype start)
{
    const qsizetype end = text.indexOf(closing, start);
    return {start, end + closing.size() - start};
}
} // namespace

TextCommandResult TextMarkers::insertMarker(const QString &text, EditRange selection)
{
    selection.location = std::clamp<qsizetype>(selection.location, 0, text.size());
    selection.length = std::clamp<qsizetype>(selection.length, 0, text.size() - selection.location);
    const QString selected = text.mid(selection.location, selection.length);

    QString marker;
    bool unwrapped = false;
    if (selected.isEmpty()) {
        marker = QLatin1String(placeholder);
    } else if (selected.contains(opening) && selected.contains(closing)) {
        QString bare = selected;
        bare.remove(opening);
        bare.remove(closing);
        marker = trimmedOfBlanks(bare);
        unwrapped = true;
    } else {
        marker = QStringLiteral("{* %1 *}").arg(trimmedOfBlanks(selected));
    }

    TextCommandResult result;
    result.outcome = TextCommandResult::Outcome::Edit;
    result.range = selection;
    result.replacement = marker;
    // The words inside the braces, ready to be typed over.
    result.selection = unwrapped ? EditRange{selection.location + marker.size(), 0}
                                 : EditRange{selection.location + 3, marker.size() - 6};
    result.undoSelection = selection;
    result.undoName = undoActionName;
    return result;
}

std::optional<EditRange> TextMarkers::findMarkersInString(const QString &text,
                                                          EditRange selectedRange,
                                                          Direction searchDirection)
{
    // A "{*" starts a marker when some "*}" follows it, that is when it lies before
    // the last "*}" of the text.
    const qsizetype lastClosing = text.lastIndexOf(closing);
    if (lastClosing < 0)
        return std::nullopt;
    const qsizetype start = std::clamp<qsizetype>(selectedRange.location, 0, text.size());

    if (searchDirection == Direction::Forward) {
        const qsizetype from = std::clamp<qsizetype>(
            selectedRange.location + std::max<qsizetype>(selectedRange.length, 0), 0, text.size());
        qsizetype found = text.indexOf(opening, from);
        if (found < 0 || found > lastClosing)
            found = text.indexOf(opening);
        if (found < 0 || found > lastClosing)
            return std::nullopt;
        return markerAt(text, found);
    }

    // Backward: the last marker whose "{*" lies wholly before the selection, else the
    // last marker of the text.
    const qsizetype before = std::min(start - opening.size(), lastClosing);
    qsizetype found = before >= 0 ? text.lastIndexOf(opening, before) : -1;
    if (found < 0)
        found = text.lastIndexOf(opening, lastClosing);
    if (found < 0)
        return std::nullopt;
    return markerAt(text, found);
}
