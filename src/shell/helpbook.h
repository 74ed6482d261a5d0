#pragma once

#include <QString>
#include <QUrl>

// The help book of one language: the bundle's folder "helpbook/<lang>" with its
// frame page "index.htm" (an inline frame "theIFrame" shows the pages) and the pages
// "<name>.htm" beside it. A language without a book of its own reads the English one.
class HelpBook
{
public:
    // The book for the UI language `language` ("de", "fr", ...).
    explicit HelpBook(const QString &language);

    // The language of the book in use: `language`, or "en" when it has no book.
    QString langCode() const { return langCode_; }
    // The bundle's "helpbook" folder, which holds one folder per language.
    static QString helpbookRoot();

    // Where the web view finds the frame page: under the help scheme, relative to
    // helpbookRoot(), so that the book's style sheet beside the language folders is
    // reachable and nothing outside the help book is.
    QUrl indexUrl() const;
    // The file of a page in this book (it may not exist).
    QString pagePath(const QString &page) const;

    // "Lorewick Help", "Lorewick Hilfe" for German.
    QString windowTitle() const;

    // A page name is passed into the page's script: only letters, digits, "_" and "-"
    // are accepted, so that no name can break out of the script or leave the book.
    static bool isValidPageName(const QString &page);
    // The script that shows `page` in the frame; empty for a name that is not valid.
    static QString scriptForPage(const QString &page);

    // ---- For tests only: nothing in the program calls these ----
    // The book's folder; empty when the bundle has no help book at all.
    QString helpbookPath() const { return helpbookPath_; }

private:
    QString langCode_;
    QString helpbookPath_;
};
