#pragma once

#include <QString>
#include <QStringList>

// The eight markup languages a note can be written in, in their fixed order, and
// the application-wide choice among them (TypographyUseMarkupLanguage, the 1-based
// MarkupLanguageIndex). Anyone may ask without making an editor.
class MarkupLanguages
{
public:
    static constexpr int count = 8;
    // A language's Markup menu item carries its index plus this as its tag.
    static constexpr int menuTagBase = 900;

    // "markdown", "textile", ... in list order; a new list on each call.
    static QStringList availableMarkupLanguages();
    // "Markdown", "Textile", ... in the same order, never localized.
    static QStringList availableMarkupLanguagesDisplay();

    // The stored index minus 1, as stored: a hand-edited store may give a value
    // outside 0 to 7. Use markupLanguageIDForIndex to turn it into a language.
    static int selectedMarkupLanguage();
    // The stored MarkupLanguageIndex (1 when nothing is stored).
    static int markupLanguageIndex();
    // The identifier for a MarkupLanguageIndex. An index outside 1 to 8 cannot have
    // come from the Markup menu; rather than read past the list we treat it as the
    // fall-back, Markdown.
    static QString markupLanguageIDForIndex(qint64 index);
    // The identifier of the current choice.
    static QString selectedMarkupLanguageID();
    // The MarkupLanguageIndex of an identifier; 0 when it names none of the eight.
    static int indexForMarkupLanguageID(const QString &identifier);
};
