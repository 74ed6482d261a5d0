#pragma once

#include "markup/regexconverter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The built-in Textile converter. Used once: construct with the note text, call
// transform(), take the HTML fragment it returns.
//
// The passes are public so that each can be driven on its own working text; only
// transform() runs them in the order that makes Textile come out right.
class TextileConverter : public RegexConverter
{
public:
    // What checkAttributesOnString() reads off a link text or an image source. Each
    // non-empty attribute value carries its own leading blank.
    struct Attributes
    {
        QString classAttribute; // " class=\"...\"" or ""
        QString style;          // " style=\"...\"" or ""
        QString alt;            // " alt=\"...\"" or ""
        QString title;          // " title=\"...\"" or ""
        QString display;        // the visible text or the image source
    };

    // What attrForTableCell() reads off a cell prefix.
    struct CellAttributes
    {
        QString tag;        // "td" or "th"
        QString attributes; // "" or attributes each with a leading blank
    };

    // With scriptLinksOn the in-page links of footnotes and note lists are written
    // in the script form; the conversion driver uses the plain form.
    explicit TextileConverter(const QString &text, bool scriptLinksOn = false);

    // Runs every pass over the working text and returns it.
    QString transform();

    // One-call form for the conversion driver.
    static QString convert(const QString &text, bool scriptLinksOn = false);

    static RegexRules regexTextileWithjavaScriptStart(const QString &javaScriptStart,
                                                      const QString &javaScriptEnd);
    static RegexRules regexBlockTextile();
    static RegexRules regexAttributedBlockTextile();

    static Attributes checkAttributesOnString(const QString &text, bool onText);
    static CellAttributes attrForTableCell(const QString &prefix);
    // The patterns whose matches noteReferences() and tableBlocks() find by scans of
    // their own: the plain and the class form of a reference, and a table (its "."
    // matching line ends).
    static QString noteReferencePattern();
    static QString classedNoteReferencePattern();
    static QString tablePattern();
    // Where the note references of a text stand, as the patterns of "[#name]" and
    // "[(class)#name]" (either with "!" before the "]") find them, in text order.
    static QList<TextRange> noteReferences(QStringView text);
    // Where the tables of a text stand, as the table pattern finds them (see the
    // definition).
    static QList<TextRange> tableBlocks(QStringView text);
    // The rows of a table, its lines, written at the end of `html`.
    void appendTableRows(QString &html, const QList<QStringView> &lines) const;

    // The passes, in the order transform() runs them.
    void frameWorkingText();
    void saveNotextileBlocks();
    void performImages();
    void performLinks();
    void performNoteLists();
    void performLists();
    void performTables();
    void preBlockTransform();
    void blockTransform();
    void performAddAttributesToBlocks();
    // The main table's rows in order, as simpleTransform() runs them, `rounds` times
    // over.
    void runMainTable(int rounds = 1);
    void simpleReplace();
    void performDefinitionLists();
    void performPBlocking();
    void performAddBRs();
    void returnNoTextileBlocks();

    bool useScriptAnchors() const { return useScriptAnchors_; }
    const QString &javaScriptHashStart() const { return javaScriptHashStart_; }
    const QString &javaScriptHashEnd() const { return javaScriptHashEnd_; }

    // The main table's upperCase row over `text`.
    static void capitalsRow(QString &text);
    // One row of the main table over `text`, as runMainTable() runs it: the text the
    // row's pattern gives, found with less work where the row allows.
    static void runMainTableRow(QString &text, const RegexRule &rule);

private:
    // The row over each of the stretches, which are in order and hold every match.
    static void applyRuleOnStretches(QString &text, const RegexRule &rule,
                                     QList<TextRange> stretches);

    RegexRules blockTransformRegex;
    RegexRules blockAttributesTransformRegex;
    QHash<QString, QString> noTextileDic;
    bool useScriptAnchors_ = false;
    QString javaScriptHashStart_;
    QString javaScriptHashEnd_;
};
