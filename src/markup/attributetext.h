#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What a converter writes into an attribute of a tag of its own (an address, a
// colour, a title) comes from the note, which comes from outside.
namespace AttributeText {

// & < > " ' as character references: escaped, the value can only be the attribute's
// text, never end it and start markup.
QString escaped(QStringView value);

// True for an address that a browser would run as a script or open as a document
// made of the address itself: the schemes javascript:, vbscript: and data:, in any
// letter case, also with the blanks and control characters before the scheme and
// the tabs and line ends inside it that a browser skips.
bool isScriptAddress(QStringView address);

// The values a replacement template writes into href and src attributes, each a
// template of its own ("$1", "#fn-$2"); written with plain or backslashed quotes.
QStringList addressTemplates(QStringView templateText);

} // namespace AttributeText
