#pragma once

#include "markup/numberedpieces.h"
#include "markup/regexconverter.h"

#include <QString>
#include <QStringList>

// The converter of Zephyl, the program's own markup dialect: a note in, an HTML
// fragment out. One object serves one conversion: construct it with the note,
// call transform() once.
//
//     ZephylConverter converter(note, true); // in-page links in the script form
//     const QString html = converter.transform();
class ZephylConverter : public RegexConverter
{
public:
    // `scriptLinksOn` chooses the form of in-page links: off writes
    // href="#id"; on writes href="javascript:;" with an onclick that sets the
    // location hash (what the preview uses).
    explicit ZephylConverter(const QString &text, bool scriptLinksOn = false);

    // Runs every pass once, in order, and returns the fragment.
    QString transform();

    // The 32 rows of inline and keyword rules, with the link root written into the
    // rooted-link rows and the anchor start and end around in-page link targets.
    RegexRules regexZephyl(const QString &linkRoot, const QString &javaScriptStart,
                           const QString &javaScriptEnd) const;

    const QString &linkRoot() const { return linkRoot_; }

    // A table may take its rows from a file ("+table [;]->path+"). A note comes from
    // outside, so the file is read only while a scope names the note's notebook on the
    // converting thread, and only when it is a regular file inside that folder,
    // reached through no link, of at most largestTableFile bytes. Without a scope no
    // table reads a file.
    class TableFolderScope
    {
    public:
        explicit TableFolderScope(const QString &notebookFolder);
        ~TableFolderScope();
        TableFolderScope(const TableFolderScope &) = delete;
        TableFolderScope &operator=(const TableFolderScope &) = delete;

    private:
        QString previous_;
    };
    // As large as a note may be.
    static constexpr qint64 largestTableFile = 64 * 1024 * 1024;
    // For tests only: whether the converter was set up with script anchors.
    bool usesJavascriptAnchors() const { return useScriptAnchors; }

private:
    void escapeCharacters();
    void commentedText();
    void saveInlineHTML();
    void saveURLsAndPaths();
    void performHTMLEntities();
    void tableOfContents();
    void quoteCodeTagTransform();
    void advancedReferences();
    void tableTransform();
    void listTransform();
    void definitionListTransform();
    void returnSavedPieces();
    void returnSavedHTML();
    void makeParagraphs();
    void autoLineBreaks();
    void resolveEscapedCharacters();
    void performRuleTable();
    void holdBackAnchorIds();
    void returnAnchorIds();

    QString tableFromBlock(const QString &block) const;
    QString listFromBlock(const QString &block) const;
    QString definitionListFromBlock(const QString &block) const;

    // Finished pieces held back from later passes, one numbered store per kind of
    // token (link targets and media, tables, lists, definition lists), each
    // numbered from 1. Their markers differ before the number, so at most one token
    // of any of them can start at a place of the text.
    NumberedPieces savedTargets{QStringLiteral("%%SavedLink"), QStringLiteral("%%"), 1};
    NumberedPieces savedTables{QStringLiteral("%%SAVED-TABLES-"), QStringLiteral("%%"), 1};
    NumberedPieces savedLists{QStringLiteral("%%SAVED-LIST-"), QStringLiteral("%%"), 1};
    NumberedPieces savedDefinitionLists{QStringLiteral("%SAVED-DEFLIST-"), QStringLiteral("%"), 1};
    // Inline HTML ("@@...@@"), held back until the HTML blocks of the base store go
    // back, in the same sweep (see returnSavedHTML).
    NumberedPieces savedInlineHTML{QStringLiteral("%%SavedHTMLInline"), QStringLiteral("%%"), 1};
    bool useScriptAnchors = false;
    QString javaScriptHashStart;
    QString javaScriptHashEnd;
    QString linkRoot_;
    // In the script form an in-page link target is written between these two
    // marks and then held back, escaped for its JavaScript string, until every
    // pass has run (see holdBackAnchorIds). Empty in the plain form.
    QString anchorIdOpen;
    QString anchorIdClose;
    QStringList anchorIds;
};
