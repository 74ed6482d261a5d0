#pragma once

#include <QMap>
#include <QString>

// One quick-help text: what the popover beside a control shows, and the help-book
// page its detail button opens.
struct QuickHelpEntry
{
    QString title;
    QString text;
    // "top", "bottom", "left"; anything else puts the popover on the right.
    QString edge;
    // The help-book page of the detail button; empty for none.
    QString detail;
};

// Quick help: a control carries a tag from a fixed table; the tag names a file
// "QuickHelp/<name>.txt" of the bundle, a JSON object with the texts in English
// and German ("en", "de": {"title", "text"}), the popover's "edge" and the "detail"
// page of the help book.
class QuickHelp
{
public:
    // Texts in `language` when that is German, else in English.
    explicit QuickHelp(const QString &language);

    // Control tag -> quick-help name.
    static const QMap<int, QString> &idMap();
    // The entry of a control's tag. A tag without a file (or not in the table) gives
    // the entry "Error" / "Quickhelp not found" with no detail page.
    QuickHelpEntry contentsForID(int tag) const;
    // The entry read from the file of `name`; the error entry when there is none.
    QuickHelpEntry contentsForName(const QString &name) const;

    enum class Edge { Top, Bottom, Left, Right };
    static Edge edgeFor(const QString &edge);

private:
    QString systemLang_;
};
