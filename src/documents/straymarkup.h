#pragma once

#include <QString>

// A page as the document readers get it. A browser shows a "<" that opens no tag
// ("<<", "< ", "<3") and an "&" that starts no character reference as the characters
// they are; the PDF layout takes the first for a tag and drops the text up to the
// next ">" (or to the end of the page), and other readers are no more forgiving.
// Everything a reader could take for markup without its being one is written as a
// character reference here, so that the text reaches every document as it reads in
// the preview; what is markup (tags, comments, declarations, references, the
// content of script and style elements) is left exactly as it is.
//
// A tag counts when it is written whole: "<" or "</", a name, attributes with
// quoted or plain values, and ">" before the end of the page; a comment, "<!" or
// "<?" declaration when it is closed. Runs in time linear in the page.
namespace StrayMarkup {
QString escaped(const QString &page);
} // namespace StrayMarkup
