#pragma once

#include <QString>

// A web note as a browser hands it over: a "lorewick:" address (from a bookmarklet)
// made of pieces joined by the word "TabrelImportSeperator":
//
//   lorewick://webnote?TabrelImportSeperator<title>TabrelImportSeperator<link>TabrelImportSeperator<text>
//
// Piece 2 is the page's address and piece 3 the selected text, both percent-encoded
// (UTF-8 "%XX" escapes as encodeURIComponent writes them; the "%uXXXX" escapes of
// JavaScript's older escape() are read too). The other pieces are not used.
//
// Any web page can send such an address, so it is read as untrusted input: only a
// well-formed request of our scheme, at most maximumLength characters long, with an
// http or https page address is taken.
class WebNoteRequest
{
public:
    static constexpr char scheme[] = "lorewick";
    static constexpr char separator[] = "TabrelImportSeperator";
    static constexpr qsizetype maximumLength = 64 * 1024;

    enum class Error {
        None,
        TooLong,
        NotOurScheme,
        TooFewPieces,
        Undecodable,
        LinkRefused,
    };

    Error error = Error::None;
    // The page's address, fully encoded (no spaces, no line breaks).
    QString link;
    // The selected text with its line breaks as line feeds.
    QString text;

    bool isValid() const { return error == Error::None; }

    static WebNoteRequest parse(const QString &address);

    // The note's text: the selection, then a line "Link: <address>".
    QString noteText() const;

    // Removes "%XX" (UTF-8 bytes) and "%uXXXX" (UTF-16 units) escapes; a null string
    // when an escape is malformed or the result is not well-formed Unicode.
    static QString percentDecoded(const QString &text);
    // True when `address` looks like a web-note request (our scheme), so that it is
    // not mistaken for a file to open.
    static bool isWebNoteAddress(const QString &address);
};
