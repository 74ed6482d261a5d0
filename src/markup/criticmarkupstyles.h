#pragma once

#include <QString>
#include <QStringList>

// The four CSS texts that style CriticMarkup marks in converted HTML. The editor's
// CriticMarkup pane owns and edits them; nothing registers them as fall-backs, so a
// key has no value until that pane has seeded it.
class CriticMarkupStyles
{
public:
    static constexpr const char *highlightStyleKey = "CriticMarkupHighlightStyle";
    static constexpr const char *addStyleKey = "CriticMarkupAddStyle";
    static constexpr const char *commentStyleKey = "CriticMarkupCommentStyle";
    static constexpr const char *removeStyleKey = "CriticMarkupRemoveStyle";

    // The four keys in the order above.
    static QStringList keys();
    // The text a key is seeded with; a null string for any other key.
    static QString defaultStyle(const QString &key);

    // The stored text of a key, or its default text while it has none, so that a
    // conversion before the pane was ever opened still styles the marks.
    static QString style(const QString &key);
};
