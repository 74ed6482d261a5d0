/*
 * Passes rule-list changes between the two writers: the one shared instance emits the signal that
 * belongs to whichever side announces.
 */
#include "editor/batchreplacerulechanges.h"

BatchReplaceRuleChanges &BatchReplaceRuleChanges::shared()
{
    static BatchReplaceRuleChanges changes;
    return changes;
}

void BatchReplaceRuleChanges::announceFromPreferences()
{
    Q_EMIT storedByPreferences();
}

void BatchReplaceRuleChanges::announceFromPanel()
{
    Q_EMIT addedByPanel();
}
