#pragma once

#include <QObject>
#include <QVariantList>

class UserDefaults;

// The batch-replace rules as the preferences window shows them: a copy of
// FastBatchReplaceDictionary from which rules can be removed. Rules are added only
// by the batch-replace panel, which then says so (BatchReplaceRuleChanges).
class BatchReplaceRuleList
{
public:
    explicit BatchReplaceRuleList(UserDefaults &defaults);

    // A copy of the stored rules, or none when the setting is absent.
    void load_BatchReplaceDicFromDefaults();
    const QVariantList &rules() const { return rules_; }
    int count() const { return int(rules_.size()); }
    // The "search" or "replace" text of a rule; empty for any other column or row.
    QString text(int row, const QString &column) const;

    // Removes the rule at `row` and saves; a row outside the list (no clicked row)
    // changes nothing and answers false.
    bool removeSingle(int row);
    // Empties the list and saves.
    void removeAll();
    // Writes the list (an empty one as an empty array, never an absent key) and tells
    // batch replace (BatchReplaceRuleChanges::announceFromPreferences).
    void saveChanges_BatchReplaceDictionary();

private:
    UserDefaults &defaults_;
    QVariantList rules_;
};
