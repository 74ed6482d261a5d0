/*
 * Computes the editor's text commands as functions of the whole text and a selection. Each answers
 * a TextCommandResult: nothing, a beep, a caret position, or one span replaced with the selection
 * to show afterwards and, for some, the selection undo restores. replaceSpan serves commands that
 * know their span. editFromTexts serves those that build the whole new text, and it cuts away the
 * common prefix and suffix. Commands check or clamp the selection before indexing the text;
 * splitLines and joinLines serve the tab indent commands, while the others find lines by line
 * feeds alone.
 */
#include "editor/textcommands.h"

#include <QStringList>

#include <algorithm>

namespace {
// This is the only line break the commands write, and outside splitLines the only one they look
// for.
constexpr QChar lineFeed = u'\n';

using Outcome = TextCommandResult::Outcome;

// One span from the whole text before and after: only what differs is replaced, so
// that undo puts back exactly the characters the command changed.
TextCommandResult editFromTexts(const QString &before, const QString &after, EditRange selection,
                                std::optional<EditRange> undoSelection, const char *undoKey)
{
    // Example: "abc" to "axc" stops the prefix at 1 and counts a suffix of 1, so range {1, 1} is
    // replaced by "x". The suffix is bounded by shorter - prefix, so the two never overlap: "aa"
    // to "aaa" gives prefix 2, suffix 0, an insertion of "a" at 2.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    TextCommandResult result;
    result.outcome = Outcome::Edit;
    result.range = {prefix, before.size() - prefix - suffix};
    result.replacement = after.mid(prefix, after.size() - prefix - suffix);
    result.selection = selection;
    result.undoSelection = undoSelection;
    result.undoKey = undoKey;
    return result;
}

TextCommandResult replaceSpan(EditRange range, const QString &replacement, EditRange selection,
                              std::optional<EditRange> undoSelection, const char *undoKey)
{
    TextCommandResult result;
    result.outcome = Outcome::Edit;
    result.range = range;
    result.replacement = replacement;
    result.selection = selection;
    result.undoSelection = undoSelection;
    result.undoKey = undoKey;
    return result;
}

bool validSelection(const QString &text, EditRange selection)
{
    // Negative values are refused, as is a range past the text's end; an empty selection at the
    // very end is valid.
    return selection.location >= 0 && selection.length >= 0 && selection.end() <= text.size();
}

// A carriage return and line feed pair is one line break: the note's line ends are
// normalised on loading, and a pair that slipped in must not become two lines.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // Example: "a\r\nb\n" splits into "a", "b" and an empty last line, which joinLines then drops.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!TextCommands::isNewlineCharacter(text[i]))
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == lineFeed)
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

// Every line but the last ends with a line feed; an empty last line adds nothing, so
// a selection that ends with a line break keeps it and gains nothing after it.
QString joinLines(const QStringList &lines, const QString &prefix)
{
    QString result;
    // Example with prefix "\t": "a", "b", "" become "\ta\n\tb\n", and the empty last line gets no
    // prefix. Any other line break that splitLines accepted comes back as a line feed.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        if (last && lines[i].isEmpty())
            break;
        result += prefix + lines[i];
        if (!last)
            result += lineFeed;
    }
    return result;
}

TextCommandResult replaceSelectionSelectingResult(EditRange selection, const QString &result)
{
    // The whole new text stays selected so the command can be repeated; no undo selection is
    // given.
    return replaceSpan(selection, result, {selection.location, result.size()}, std::nullopt,
                       "UNDO_INDENTION_CHANGE");
}

qsizetype lastLineFeedBefore(const QString &text, qsizetype position)
{
    // QString::lastIndexOf counts a negative start from the end.
    if (position <= 0)
        return -1;
    // Searching from position - 1 leaves out a line feed at position itself: in "ab\ncd", position
    // 3 finds 2 and position 2 finds -1.
    return text.lastIndexOf(lineFeed, position - 1);
}
} // namespace

QString TextCommandResult::applied(const QString &before) const
{
    // Any outcome other than an edit leaves the text as it is.
    if (outcome != Outcome::Edit)
        return before;
    QString after = before;
    after.replace(range.location, range.length, replacement);
    return after;
}

bool TextCommands::isNewlineCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // The control range from line feed to carriage return, next-line, and the Unicode line and
    // paragraph separators; splitLines breaks lines at each of them.
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool TextCommands::isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    // The control whitespace from tab to carriage return, and next-line, count before the category
    // test, and after them every character in the space, line or paragraph separator categories.
    if ((u >= 0x0009 && u <= 0x000D) || u == 0x0085)
        return true;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- indent

TextCommandResult TextCommands::indentSelectedText(const QString &text, EditRange selection)
{
    // An empty selection does nothing. Example: "a\nb\n" becomes "\ta\n\tb\n", and the selection
    // grows to cover the 7 new characters; the empty line after the final break gets no tab.
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::nothing();
    const QStringList lines = splitLines(text.mid(selection.location, selection.length));
    return replaceSelectionSelectingResult(selection, joinLines(lines, QStringLiteral("\t")));
}

TextCommandResult TextCommands::deIndentSelectedText(const QString &text, EditRange selection)
{
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::nothing();
    QStringList lines = splitLines(text.mid(selection.location, selection.length));
    for (QString &line : lines) {
        // Only one leading tab is taken from each line, and lines that start with spaces are left
        // as they are.
        if (line.startsWith(u'\t'))
            line.remove(0, 1);
    }
    return replaceSelectionSelectingResult(selection, joinLines(lines, QString()));
}

TextCommandResult TextCommands::outdentLines(const QString &text, EditRange selection)
{
    if (!validSelection(text, selection))
        return TextCommandResult::nothing();
    constexpr qsizetype spacesPerLevel = 4;
    // The edit covers whole lines, from the start of the line the selection begins in.
    const qsizetype first = lastLineFeedBefore(text, selection.location) + 1;
    // A selection that ends at the start of a line leaves that line alone.
    qsizetype lastPosition = selection.end();
    if (selection.length > 0 && lastPosition > first && text[lastPosition - 1] == lineFeed)
        --lastPosition;
    // end is the line feed closing the last line, or the text's end; that line feed stays outside
    // the replaced span.
    qsizetype end = text.indexOf(lineFeed, lastPosition);
    if (end < 0)
        end = text.size();

    // How much each line loses, by where it starts.
    QList<std::pair<qsizetype, qsizetype>> removals;
    QString result;
    qsizetype lineStart = first;
    // Each line loses one leading tab or else up to four leading spaces; the loop ends after the
    // line that reaches end.
    while (lineStart <= end) {
        qsizetype lineEnd = text.indexOf(lineFeed, lineStart);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        qsizetype removed = 0;
        if (lineStart < lineEnd && text[lineStart] == u'\t') {
            removed = 1;
        } else {
            while (removed < spacesPerLevel && lineStart + removed < lineEnd &&
                   text[lineStart + removed] == u' ')
                ++removed;
        }
        if (removed > 0)
            removals.append({lineStart, removed});
        result += QStringView(text).mid(lineStart + removed, lineEnd - lineStart - removed);
        if (lineEnd < end)
            result += lineFeed;
        lineStart = lineEnd + 1;
    }
    // When no line starts with a tab or a space, nothing is changed and no undo step is made.
    if (removals.isEmpty())
        return TextCommandResult::nothing();

    // A position moves back by what its own and earlier lines lost, but never past its line's
    // start: a caret two spaces into four removed spaces loses only two. Removals are in ascending
    // order, so the walk stops at the first line at or after the position.
    const auto moved = [&](qsizetype position) {
        qsizetype shift = 0;
        for (const auto &[start, removed] : std::as_const(removals)) {
            if (start >= position)
                break;
            shift += std::min(removed, position - start);
        }
        return position - shift;
    };
    // Example: "    ab\n\tcd" with {4, 5}: the lines lose 4 and 1, the text becomes "ab\ncd", and
    // the selection becomes {0, 4}, still from "a" to "c".
    const qsizetype location = moved(selection.location);
    const EditRange after{location, moved(selection.end()) - location};
    return replaceSpan({first, end - first}, result, after, selection, "UNDO_INDENTION_CHANGE");
}

// ---------------------------------------------------------------- duplicates

TextCommandResult TextCommands::insertSelectedTextBeforeSelection(const QString &text,
                                                                  EditRange selection)
{
    // Example: "ab" selected at 5 inserts "ab\n" at 5, and the selection moves to {8, 2}, still on
    // the original characters.
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::beep();
    const QString copy = text.mid(selection.location, selection.length) + lineFeed;
    return replaceSpan({selection.location, 0}, copy,
                       {selection.location + copy.size(), selection.length}, std::nullopt,
                       "UNDO_INDENTION_CHANGE");
}

TextCommandResult TextCommands::insertSelectedTextAfterSelection(const QString &text,
                                                                 EditRange selection)
{
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::beep();
    // The copy goes after the selection, so the selection itself need not move.
    const QString copy = lineFeed + text.mid(selection.location, selection.length);
    return replaceSpan({selection.end(), 0}, copy, selection, std::nullopt,
                       "UNDO_INDENTION_CHANGE");
}

TextCommandResult TextCommands::insertSelectedTextLeftToSelection(const QString &text,
                                                                  EditRange selection)
{
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::beep();
    // Like the line copies, but separated by a space, and each direction has its own undo key.
    const QString copy = text.mid(selection.location, selection.length) + u' ';
    return replaceSpan({selection.location, 0}, copy,
                       {selection.location + copy.size(), selection.length}, std::nullopt,
                       "UNDO_COPYPAST_LEFT");
}

TextCommandResult TextCommands::insertSelectedTextRightToSelection(const QString &text,
                                                                   EditRange selection)
{
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::beep();
    const QString copy = u' ' + text.mid(selection.location, selection.length);
    return replaceSpan({selection.end(), 0}, copy, selection, std::nullopt, "UNDO_COPYPAST_RIGHT");
}

// ---------------------------------------------------------------- moves

TextCommandResult TextCommands::moveSelectionUp(const QString &text, EditRange selection)
{
    const qsizetype L = selection.location;
    const qsizetype N = selection.length;
    if (L == 0 || N == 0 || !validSelection(text, selection))
        return TextCommandResult::beep();

    // A selection starting a line may be whole lines; one trailing line feed in it is not counted,
    // so "cd\n" counts as 2 characters.
    if (text[L - 1] == lineFeed) {
        const qsizetype shortened = text[L + N - 1] == lineFeed ? N - 1 : N;
        const bool atTextEnd = L + shortened == text.size();
        // A selection that begins a line but ends inside one is moved as a fragment
        // below, so that no character of its line is taken along or lost.
        if (atTextEnd || text[L + shortened] == lineFeed) {
            // Example: "ab\ncd" with {3, 2} reaches the text's end, so the line feed before it
            // goes, leaving "ab". Since P is -1, "cd\n" is put at 0, giving "cd\nab" with {0, 2}.
            const QString moved = text.mid(L, shortened);
            const qsizetype P = lastLineFeedBefore(text, L - 1);
            QString after = text;
            // At the text's end no line feed follows the lines, so the one before them is removed
            // instead.
            if (atTextEnd)
                after.remove(L - 1, shortened + 1);
            else
                after.remove(L, shortened + 1);
            // P lies before the removed span, so its position still holds.
            const qsizetype insertAt = P >= 0 ? P + 1 : 0;
            after.insert(insertAt, moved + lineFeed);
            return editFromTexts(text, after, {insertAt, shortened}, EditRange{L, shortened},
                                 "UNDO_MOVE_UP");
        }
    }

    // A fragment is cut out and put at the end of the line above, before that line's break.
    // Example: "ab\ncdef" with "de" at {4, 2} finds the line feed at 2 and gives "abde\ncf" with
    // {2, 2}.
    const QString moved = text.mid(L, N);
    const qsizetype P = lastLineFeedBefore(text, L);
    QString after = text;
    after.remove(L, N);
    if (P >= 0) {
        after.insert(P, moved);
        return editFromTexts(text, after, {P, N}, EditRange{L, N}, "UNDO_MOVE_UP");
    }
    // On the first line there is no line above, so the fragment becomes a line of its own at the
    // text's start.
    after.insert(0, moved + lineFeed);
    return editFromTexts(text, after, {0, N}, EditRange{L, N}, "UNDO_MOVE_UP");
}

TextCommandResult TextCommands::moveSelectionDown(const QString &text, EditRange selection)
{
    const qsizetype L = selection.location;
    const qsizetype N = selection.length;
    // Beeps when nothing follows the selection.
    if (N == 0 || !validSelection(text, selection) || L + N >= text.size())
        return TextCommandResult::beep();
    const QString moved = text.mid(L, N);

    // A selection ending just before a line break changes places with the next line: "ab\ncd" with
    // {0, 2} becomes "cd\nab" with {3, 2}.
    if (text[L + N] == lineFeed) {
        const qsizetype B = L + N + 1;
        qsizetype Q = text.indexOf(lineFeed, B);
        if (Q < 0)
            Q = text.size();
        QString after = text;
        after.replace(L, Q - L, text.mid(B, Q - B) + lineFeed + moved);
        return editFromTexts(text, after, {Q - N, N}, EditRange{L, N + 1}, "UNDO_MOVE_DOWN");
    }

    // Otherwise it goes to the start of the next line. Example: "abcd\nef" with "bc" at {1, 2}
    // gives "ad\nbcef" with {3, 2}. Inserting before removing keeps Q valid, and the new place is
    // Q + 1 less the N characters cut before it.
    const qsizetype Q = text.indexOf(lineFeed, L + N);
    QString after = text;
    qsizetype newLocation = 0;
    if (Q >= 0) {
        after.insert(Q + 1, moved);
        after.remove(L, N);
        newLocation = Q + 1 - N;
    } else {
        // Without a line feed below, the selection becomes a new last line: "abcd" with {1, 2}
        // gives "ad\nbc" with {3, 2}.
        after.append(lineFeed + moved);
        after.remove(L, N);
        newLocation = text.size() - N + 1;
    }
    return editFromTexts(text, after, {newLocation, N}, EditRange{L, N}, "UNDO_MOVE_DOWN");
}

TextCommandResult TextCommands::moveSelectionLeft(const QString &text, EditRange selection)
{
    const qsizetype L = selection.location;
    const qsizetype N = selection.length;
    if (L < 2 || N == 0 || !validSelection(text, selection))
        return TextCommandResult::beep();

    // White space just before the selection travels with it, so the words stay apart; W is then
    // the white space before the previous word.
    const bool widened = isWhiteSpace(text[L - 1]);
    const qsizetype L2 = widened ? L - 1 : L;
    const qsizetype N2 = widened ? N + 1 : N;
    qsizetype W = L2 - 1;
    while (W >= 0 && !isWhiteSpace(text[W]))
        --W;

    QString after = text;
    if (W >= 0) {
        const QString moved = text.mid(L2, N2);
        after.remove(L2, N2);
        // Example: "ab cd ef" with "ef" at {6, 2}: " ef" from 5 is cut and put at the space at 2,
        // giving "ab ef cd" with {3, 2}.
        after.insert(W, moved);
        const EditRange newSelection = widened ? EditRange{W + 1, N} : EditRange{W, N2};
        return editFromTexts(text, after, newSelection, EditRange{L, N}, "UNDO_MOVE_DOWN");
    }
    // The selection already lies inside the first word: there is nowhere to go.
    if (!widened)
        return TextCommandResult::beep();
    // In front of the first word, with the white space it came with as the separator,
    // so that a line break before the word is kept rather than traded for a copy of
    // whatever follows the selection.
    after.remove(L2, N2);
    // Example: "ab cd" with {3, 2} finds no white space before "ab", so the result is "cd ab" with
    // {0, 2}.
    after.insert(0, text.mid(L, N) + text[L - 1]);
    return editFromTexts(text, after, {0, N}, EditRange{L, N}, "UNDO_MOVE_DOWN");
}

TextCommandResult TextCommands::moveSelectionRight(const QString &text, EditRange selection)
{
    const qsizetype L = selection.location;
    const qsizetype N = selection.length;
    // At least two characters must follow the selection.
    if (N == 0 || !validSelection(text, selection) || L + N + 1 >= text.size())
        return TextCommandResult::beep();
    const QString moved = text.mid(L, N);

    QString after = text;
    // Before a line break, the selection moves to the start of the next line: "ab\ncd" with {0, 2}
    // gives "\nabcd" with {1, 2}.
    if (text[L + N] == lineFeed) {
        after.insert(L + N + 1, moved);
        after.remove(L, N);
        return editFromTexts(text, after, {L + 1, N}, EditRange{L, N}, "UNDO_MOVE_DOWN");
    }

    // White space right after the selection goes with it, and W becomes the white space ending the
    // next word.
    const bool widened = isWhiteSpace(text[L + N]);
    const qsizetype N2 = widened ? N + 1 : N;
    qsizetype W = L + N2;
    while (W < text.size() && !isWhiteSpace(text[W]))
        ++W;
    if (W < text.size()) {
        // Example: "ab cd ef" with "ab" at {0, 2}: "ab " is put after the space at 5 and cut from
        // the start, giving "cd ab ef" with {3, 2}.
        after.insert(W + 1, text.mid(L, N2));
        after.remove(L, N2);
        return editFromTexts(text, after, {W + 1 - N2, N}, EditRange{L, N}, "UNDO_MOVE_DOWN");
    }
    // With no white space after the next word, the selection goes behind a space at the text's
    // end: "ab cd" with {0, 2} gives "cd ab" with {3, 2}.
    after.append(u' ' + moved);
    after.remove(L, N2);
    return editFromTexts(text, after, {text.size() - N2 + 1, N}, EditRange{L, N}, "UNDO_MOVE_DOWN");
}

// ---------------------------------------------------------------- navigation

TextCommandResult TextCommands::moveCursorToTheEndOfParagraph(const QString &text,
                                                              EditRange selection)
{
    // The caret goes to the next line feed at or after the selection's end, or to the text's end;
    // clamping keeps a stale selection inside the text.
    const qsizetype from = std::clamp<qsizetype>(selection.end(), 0, text.size());
    const qsizetype found = text.indexOf(lineFeed, from);
    return TextCommandResult::caret(found >= 0 ? found : text.size());
}

TextCommandResult TextCommands::moveCursorToTheBeginningOfParagraph(const QString &text,
                                                                    EditRange selection)
{
    const qsizetype from = std::clamp<qsizetype>(selection.location, 0, text.size());
    // Example: in "ab\ncd" with the caret at 4, the line feed at 2 is found and the caret goes to
    // 2; with none before it, the caret goes to 0.
    const qsizetype found = lastLineFeedBefore(text, from);
    return TextCommandResult::caret(found >= 0 ? found : 0);
}

TextCommandResult TextCommands::moveCursorToPreviousEmptyLine(const QString &text,
                                                              EditRange selection)
{
    const qsizetype L = std::clamp<qsizetype>(selection.location, 0, text.size());
    // Both line feeds lie before L: the pair starts at L - 2 at the latest.
    if (L < 2)
        return TextCommandResult::beep();
    // Example: "a\n\nb" with the caret at 3 searches back from 1, finds the pair at 1, and puts
    // the caret at 2, on the empty line.
    const qsizetype found = text.lastIndexOf(QStringLiteral("\n\n"), L - 2);
    if (found < 0)
        return TextCommandResult::beep();
    return TextCommandResult::caret(found + 1);
}

TextCommandResult TextCommands::moveCursorToNextEmptyLine(const QString &text, EditRange selection)
{
    const qsizetype from = std::clamp<qsizetype>(selection.end(), 0, text.size());
    // The search starts at the selection's end, and the caret lands between the two line feeds:
    // "a\n\nb" from 0 finds 1 and goes to 2.
    const qsizetype found = text.indexOf(QStringLiteral("\n\n"), from);
    if (found < 0)
        return TextCommandResult::beep();
    return TextCommandResult::caret(found + 1);
}

// ---------------------------------------------------------------- tag

TextCommandResult TextCommands::transformSelectedTextToTag(const QString &text, EditRange selection)
{
    if (selection.length == 0 || !validSelection(text, selection))
        return TextCommandResult::nothing();
    const QString name = text.mid(selection.location, selection.length);
    // Example: "div" becomes "<div></div>". The caret goes after the opening tag, at the
    // selection's end plus the "<" and ">" added before the name; no undo key is given.
    const QString tags = QStringLiteral("<%1></%1>").arg(name);
    return replaceSpan(selection, tags, {selection.end() + 2, 0}, std::nullopt, nullptr);
}
