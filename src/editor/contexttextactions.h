#pragma once

#include <QString>

// The text actions of the editor's context menu, on the selected text alone.
class ContextTextActions
{
public:
    // Every line (split at line feeds) without leading and trailing blanks and tabs.
    static QString trimLines(const QString &text);
    // Percent-encodes, as UTF-8, every character RFC 3986 does not allow in a URL
    // query; letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = : / ? @ stay.
    static QString urlEncode(const QString &text);
    // Every space becomes "%20"; tabs and line breaks stay.
    static QString percentEscapeWhitespace(const QString &text);
    // The text as its converted HTML reads, without CriticMarkup, trimmed of blanks,
    // tabs and line breaks at both ends. A conversion that fails (out of time or
    // memory) gives an empty text, and `failure` (if given) gets its short message;
    // it is empty when the conversion succeeded.
    static QString removeMarkup(const QString &text, const QString &markupLanguageID,
                                QString *failure = nullptr);
};
