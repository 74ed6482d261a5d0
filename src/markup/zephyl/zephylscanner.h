#pragma once

#include "platform/regex.h"

#include <QList>
#include <QString>
#include <QStringList>

// Linear-time matchers for the Zephyl patterns that backtrack badly on ordinary
// text. Each one finds exactly the matches (whole-match ranges, left to right,
// non-overlapping) that the pattern named above it finds with ICU, but looks at
// every character a bounded number of times: a run of full stops, a pasted
// base64 blob or thousands of digit lines must not stall a preview.
class ZephylScanner
{
public:
    // (?<!=")(([a-zA-Z0-9-\.\:\&\/\_%])+\.+(EXT1|EXT2|...))(?!")
    static QList<TextRange> mediaPaths(const QString &text, const QStringList &extensions);

    // (?<!=")(([a-zA-Z0-9-\/\_%])+\.+(jpg|png|gif))(?!")
    static QList<TextRange> imagePaths(const QString &text);

    // (?<!=")(([a-zA-Z0-9-\/\_%])+\.+(jpg|png|gif))->((left|right|center))
    static QList<TextRange> alignedImagePaths(const QString &text);

    // (?m)(^([^A-Za-z ]{0,})([0-9])\.[ \t]{1,}|^([^A-Za-z0-9 ]{0,})([*\-+])[ \t]{1,})(.*?)\n\n
    // with "." matching line ends.
    static QList<TextRange> listBlocks(const QString &text);

    // (?m)^([^A-Za-z\t ]{0,})(::)[ \t]{0,}(.*?)\n\n with "." matching line ends.
    static QList<TextRange> definitionBlocks(const QString &text);
};
