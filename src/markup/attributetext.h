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

// isScriptAddress for an address read piece after piece (the pieces of a template
// expanded for a match), without writing the address anywhere.
class ScriptAddressReader
{
public:
    // Reads the next piece; false once the answer is known and no piece can change it.
    bool read(QStringView piece);
    // The answer for the pieces read so far (the address ends with the last one).
    bool isScriptAddress() const { return verdict_ == Verdict::Script; }

private:
    enum class Verdict { Open, Script, Other };
    // No scheme of those is longer than "javascript": a longer run is a path.
    static constexpr qsizetype longestScheme = 10;
    char16_t scheme_[longestScheme] = {};
    qsizetype schemeSize_ = 0;
    Verdict verdict_ = Verdict::Open;
};

// The values a replacement template writes into href and src attributes, each a
// template of its own ("$1", "#fn-$2"); written with plain or backslashed quotes.
QStringList addressTemplates(QStringView templateText);

} // namespace AttributeText
