#pragma once

#include <QString>

// The plain text a reader of HTML shows for an HTML fragment: tags dropped, entities
// decoded, white space collapsed outside <pre>, every block (paragraph, heading,
// list item, quote, table row, ...) on a line of its own, list items with their
// bullet or number, table cells separated by tabs. Script, style and head contents
// are dropped. Used wherever the rendered text of a note matters: removing markup
// and counting words.
class HtmlPlainText
{
public:
    static QString plainTextFromHtml(const QString &html);
};
