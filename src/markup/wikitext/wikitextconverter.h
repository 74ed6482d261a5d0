#pragma once

#include "markup/regexconverter.h"

#include <QString>

// The built-in Wikitext converter. Used once: construct with the note text, call
// transform(), take the HTML fragment it returns.
//
// The passes are public so that each can be driven on its own working text; only
// transform() runs them in the order that makes Wikitext come out right.
class WikitextConverter : public RegexConverter
{
public:
    // The hosts of the online encyclopaedia and dictionary that internal links
    // point to, behind the language code ("https://en.wikipedia.org/wiki/...").
    static constexpr const char *encyclopaediaHost = "wikipedia.org";
    static constexpr const char *dictionaryHost = "wiktionary.org";

    // `langCode` goes into the encyclopaedia and dictionary links; with
    // scriptLinksOn the reference links are written in the script form. The
    // conversion driver passes "en" and true.
    WikitextConverter(const QString &text, const QString &langCode, bool scriptLinksOn);

    // Runs every pass over the working text and returns it.
    QString transform();

    // One-call form for the conversion driver.
    static QString convert(const QString &text, const QString &langCode = QStringLiteral("en"),
                           bool scriptLinksOn = true);

    // The rule table; its rule row ends with the void-tag close chosen at set-up.
    RegexRules regexWikiText() const;

    QString articleURL(const QString &pageName) const;
    QString entryURL(const QString &entryName) const;

    // The passes, in the order transform() runs them.
    void saveNowikiBlocks();
    void performInternalLinks();
    void performLists();
    void performReferences();
    void performTables();
    void infoboxFormatting();
    void performDefinitionBlock();
    void makeParagraphs();
    void autoLineBreaks();

    // For tests only: the language code the converter was set up with.
    const QString &setLangCode() const { return setLangCode_; }
    bool useScriptAnchors() const { return useScriptAnchors_; }
    const QString &javaScriptHashStart() const { return javaScriptHashStart_; }
    const QString &javaScriptHashEnd() const { return javaScriptHashEnd_; }

private:
    QString internalLinkHTML(const QString &linkText) const;

    QString setLangCode_;
    bool useScriptAnchors_ = false;
    QString javaScriptHashStart_;
    QString javaScriptHashEnd_;
};
