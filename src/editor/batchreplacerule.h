#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// One rule of batch replace as the settings store holds it: a map with "search" and
// "replace". A rule may also carry "regex" = true, which makes "search" a regular
// expression and "replace" a template ("$1" a group, "\$" a dollar sign); rules
// without it are literal, as every rule written by the preferences window is.
struct BatchReplaceRule
{
    static constexpr const char *searchKey = "search";
    static constexpr const char *replaceKey = "replace";
    static constexpr const char *regexKey = "regex";

    QString search;
    QString replace;
    bool isRegex = false;

    // A value that is not a map, or entries that are not text, give an empty rule,
    // which finds nothing.
    static BatchReplaceRule fromVariant(const QVariant &value);
    static QList<BatchReplaceRule> fromList(const QVariantList &list);
    // "regex" is written only for a regular-expression rule.
    QVariantMap toVariant() const;
    // How the rule reads in the log.
    QString description() const;

    bool operator==(const BatchReplaceRule &other) const = default;
};
