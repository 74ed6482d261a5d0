#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// One rule of batch replace as the settings store holds it: a map with the literal
// texts "search" and "replace".
struct BatchReplaceRule
{
    static constexpr const char *searchKey = "search";
    static constexpr const char *replaceKey = "replace";

    QString search;
    QString replace;

    // A value that is not a map, or entries that are not text, give an empty rule,
    // which finds nothing.
    static BatchReplaceRule fromVariant(const QVariant &value);
    static QList<BatchReplaceRule> fromList(const QVariantList &list);
    QVariantMap toVariant() const;
    // How the rule reads in the log.
    QString description() const;

    bool operator==(const BatchReplaceRule &other) const = default;
};
