/*
 * Holds an in-memory copy of the batch-replace rules. Loading fills it from the
 * FastBatchReplaceDictionary setting, and text reads one field of one rule. Each removal goes
 * through saveChanges_BatchReplaceDictionary, which rewrites the whole list to the setting and
 * announces the change. After every edit the stored array therefore matches the copy.
 */
#include "shell/batchreplacerulelist.h"

#include "editor/batchreplacerulechanges.h"
#include "editor/editorsettingkeys.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

BatchReplaceRuleList::BatchReplaceRuleList(UserDefaults &defaults) : defaults_(defaults) {}

void BatchReplaceRuleList::load_BatchReplaceDicFromDefaults()
{
    rules_ =
        defaults_.arrayForKey(QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
}

QString BatchReplaceRuleList::text(int row, const QString &column) const
{
    if (row < 0 || row >= rules_.size())
        return {};
    if (column != QLatin1String("search") && column != QLatin1String("replace"))
        return {};
    // Each rule is read as a map; a rule that is not a map, or a map without that column, gives an
    // empty string.
    return rules_.at(row).toMap().value(column).toString();
}

bool BatchReplaceRuleList::removeSingle(int row)
{
    if (row < 0 || row >= rules_.size())
        return false;
    // removeAt shifts later rules up, so rule 3 of 5 removed leaves the old rows 4 and 5 at rows 3
    // and 4.
    rules_.removeAt(row);
    saveChanges_BatchReplaceDictionary();
    return true;
}

void BatchReplaceRuleList::removeAll()
{
    Log::message(QStringLiteral("Removing every rule"));
    rules_.clear();
    saveChanges_BatchReplaceDictionary();
}

void BatchReplaceRuleList::saveChanges_BatchReplaceDictionary()
{
    defaults_.setObject(QVariant(rules_),
                        QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
    BatchReplaceRuleChanges::shared().announceFromPreferences();
}
