#pragma once

#include <QColor>
#include <QString>

// The colour label of a note file (`ColorLabelID`): 0 none, 1 gray, 2 green,
// 3 purple, 4 blue, 5 yellow, 6 red, 7 orange. Linux file managers have no label
// of their own, so the number lives in an extended attribute of ours; this class is
// the one place that names it.
class ColorLabel
{
public:
    enum Id { None = 0, Gray, Green, Purple, Blue, Yellow, Red, Orange };

    // The attribute's name as FileAttributes takes it (without "user.").
    static QString attributeName();

    // The label stored on the file; 0 when it has none, it cannot be read, or the
    // stored value is not a label number.
    static int labelForFile(const QString &path);
    // Stores the label (0 removes it). False when the file system refused.
    static bool setLabelForFile(int label, const QString &path);

    static bool isLabel(int label) { return label >= Gray && label <= Orange; }
    // The swatch colour of a label; label 0 is black, or white on a dark appearance.
    static QColor color(int label, bool dark = false);
};
