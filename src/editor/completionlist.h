#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the completion list offers and what choosing from it inserts.
class CompletionList
{
public:
    // The tab-action names, sorted by the user's locale without regard to case;
    // with an empty partial word all of them when `showAllWithoutPartialWord`, else
    // none; otherwise those that begin with the partial word (case counts).
    static QStringList completions(const QVariantMap &tabActions, const QString &partialWord,
                                   bool showAllWithoutPartialWord);

    // The text put in place of the partial word when `chosen` is the current item:
    // while moving and at the end the action's text ("{*}" left as it is), or the name
    // itself when there is no such action; the name when the list was cancelled.
    static QString insertion(const QString &chosen, const QVariantMap &tabActions, bool isFinal,
                             bool cancelled);

    // The partial word before `caret`: the run of characters other than white space
    // that ends there. Its start is returned.
    static qsizetype partialWordStart(const QString &text, qsizetype caret);
};
