#pragma once

#include <QObject>

// The batch-replace rules (FastBatchReplaceDictionary) are written in two places:
// the preferences window removes rules, the batch-replace panel adds them. Each
// says so here after it stored the list, and the other reads it again.
class BatchReplaceRuleChanges : public QObject
{
    Q_OBJECT

public:
    static BatchReplaceRuleChanges &shared();

    // Emits storedByPreferences.
    void announceFromPreferences();
    // Emits addedByPanel.
    void announceFromPanel();

Q_SIGNALS:
    // The preferences window stored the rules: batch replace reloads.
    void storedByPreferences();
    // The batch-replace panel added a rule: the preferences window reloads.
    void addedByPanel();

private:
    BatchReplaceRuleChanges() = default;
};
