/*
 * Keeps the eight markup-language identifiers and display names as two parallel fixed lists, and
 * maps the stored 1-based setting TypographyUseMarkupLanguage to an identifier, reading the store
 * afresh on each call.
 */
#include "editor/markuplanguages.h"

#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"

#include <algorithm>

QStringList MarkupLanguages::availableMarkupLanguages()
{
    return {QStringLiteral("markdown"),      QStringLiteral("textile"),
            QStringLiteral("wikitext"),      QStringLiteral("bbcode"),
            QStringLiteral("zephyl"),        QStringLiteral("html"),
            QStringLiteral("multimarkdown"), QStringLiteral("markdownextra")};
}

QStringList MarkupLanguages::availableMarkupLanguagesDisplay()
{
    return {QStringLiteral("Markdown"),      QStringLiteral("Textile"),
            QStringLiteral("Wikitext"),      QStringLiteral("BBCode"),
            QStringLiteral("Zephyl"),        QStringLiteral("HTML"),
            QStringLiteral("MultiMarkdown"), QStringLiteral("MarkdownExtra")};
}

int MarkupLanguages::markupLanguageIndex()
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(EditorSettingKeys::TypographyUseMarkupLanguage))
        return 1;
    const qint64 stored = defaults.integerForKey(EditorSettingKeys::TypographyUseMarkupLanguage);
    // Clamped before the int conversion so a huge hand-edited value cannot wrap; 5000000 becomes
    // 1000000, which markupLanguageIDForIndex then maps to Markdown.
    return int(std::clamp<qint64>(stored, -1000000, 1000000));
}

int MarkupLanguages::selectedMarkupLanguage()
{
    return markupLanguageIndex() - 1;
}

QString MarkupLanguages::markupLanguageIDForIndex(qint64 index)
{
    const QStringList languages = availableMarkupLanguages();
    // Index 3 gives entry 2, "wikitext"; 0, 9 or any negative index gives "markdown".
    if (index < 1 || index > languages.size())
        return languages.first();
    return languages.at(int(index - 1));
}

QString MarkupLanguages::selectedMarkupLanguageID()
{
    return markupLanguageIDForIndex(markupLanguageIndex());
}

int MarkupLanguages::indexForMarkupLanguageID(const QString &identifier)
{
    // indexOf gives -1 for an unknown identifier, so the +1 yields 0; "bbcode" at position 3 gives
    // 4.
    return int(availableMarkupLanguages().indexOf(identifier)) + 1;
}
