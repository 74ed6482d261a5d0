#pragma once

#include <QString>

// Where the cursor stood in a note, kept on the note file itself as an extended
// attribute, so that it travels with the file and never touches the text.
class CursorPositionAttribute
{
public:
    // Stored as "user." + this name on Linux.
    static constexpr char DocumentCursorPositionAttribute[] =
        "com.quendra.metadata:DocumentCursorPosition";

    // Stores the index as decimal digits (UTF-8), leaving the file's contents,
    // modification time and other attributes alone. False only for a null path; a
    // write that fails (missing file, a file system without attributes) is
    // ignored and creates nothing.
    static bool saveCursorPosition(qint64 index, const QString &forFile);

    // The stored index, 0 when there is none or it is below 1 or unreadable. It is
    // not checked against the text, which may have been changed elsewhere since:
    // callers limit it to the text's length.
    static int getCursorPositionForDocument(const QString &path);
};
