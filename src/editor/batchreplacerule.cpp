/*
 * Converts batch-replace rules to and from the settings store's variant form: fromList runs each
 * list entry through fromVariant, which reads the two text entries by key, and toVariant writes
 * them back under the same keys.
 */
#include "editor/batchreplacerule.h"

namespace {
QString textOf(const QVariantMap &map, const char *key)
{
    // A missing key gives an invalid QVariant, whose type is not QString, so it yields an empty
    // text just as a number or other non-text value does.
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

BatchReplaceRule BatchReplaceRule::fromVariant(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = value.toMap();
    BatchReplaceRule rule;
    rule.search = textOf(map, searchKey);
    rule.replace = textOf(map, replaceKey);
    return rule;
}

QList<BatchReplaceRule> BatchReplaceRule::fromList(const QVariantList &list)
{
    QList<BatchReplaceRule> rules;
    rules.reserve(list.size());
    // Entries that are not maps are kept as empty rules, so the result has as many rules as the
    // list has entries.
    for (const QVariant &value : list)
        rules.append(fromVariant(value));
    return rules;
}

QVariantMap BatchReplaceRule::toVariant() const
{
    return QVariantMap{{QLatin1String(searchKey), search}, {QLatin1String(replaceKey), replace}};
}

QString BatchReplaceRule::description() const
{
    return QStringLiteral("{replace = \"%1\"; search = \"%2\";}").arg(replace, search);
}
