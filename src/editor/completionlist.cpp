/*
 * Helpers behind the completion popup: completions() sorts and filters tab-action names,
 * insertion() turns the chosen name into its action text, and partialWordStart() finds where the
 * word being completed begins.
 */
#include "editor/completionlist.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

QStringList CompletionList::completions(const QVariantMap &tabActions, const QString &partialWord,
                                        bool showAllWithoutPartialWord)
{
    QStringList names = tabActions.keys();
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps names the collator finds equal, such as "ABC" and "abc", in the map's key
    // order.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    if (partialWord.isEmpty())
        return showAllWithoutPartialWord ? names : QStringList();
    QStringList matching;
    for (const QString &name : names) {
        // The filter counts case although the sort does not: with "Ab" typed, "abc" is left out.
        if (name.startsWith(partialWord, Qt::CaseSensitive))
            matching << name;
    }
    return matching;
}

QString CompletionList::insertion(const QString &chosen, const QVariantMap &tabActions,
                                  bool isFinal, bool cancelled)
{
    const auto action = tabActions.constFind(chosen);
    const bool known = action != tabActions.constEnd();
    // Only a final cancel puts the typed name back; a cancel that is not final still gets the
    // action text.
    if (isFinal && cancelled)
        return chosen;
    return known ? action.value().toString() : chosen;
}

qsizetype CompletionList::partialWordStart(const QString &text, qsizetype caret)
{
    // An out-of-range caret such as -1 or 99 acts as 0 or the text's end. Example: "foo ba" with
    // the caret at 6 gives 4.
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    qsizetype start = caret;
    while (start > 0 && !text.at(start - 1).isSpace())
        --start;
    return start;
}
