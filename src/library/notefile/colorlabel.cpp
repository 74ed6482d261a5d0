/*
 * Reads, writes and removes a note file's colour label through one named extended attribute, and
 * maps each label number to its swatch colour. The label is stored as decimal text. Reading and
 * writing both take the name from attributeName, and both use isLabel to decide what counts as a
 * label.
 */
#include "library/notefile/colorlabel.h"

#include "platform/fileattributes.h"

QString ColorLabel::attributeName()
{
    return QStringLiteral("com.quendra.metadata:ColorLabel");
}

int ColorLabel::labelForFile(const QString &path)
{
    const std::optional<QByteArray> value = FileAttributes::read(path, attributeName());
    if (!value)
        return None;
    bool ok = false;
    // trimmed lets surrounding whitespace pass, so " 5\n" reads as 5, while "9" or "x" reads as
    // None.
    const int label = value->trimmed().toInt(&ok);
    return ok && isLabel(label) ? label : None;
}

bool ColorLabel::setLabelForFile(int label, const QString &path)
{
    // Any number that is not a label, not only 0, removes the attribute, and an attribute that is
    // already absent counts as success.
    if (!isLabel(label)) {
        const FileAttributes::Status status = FileAttributes::remove(path, attributeName());
        return status == FileAttributes::Status::Ok ||
               status == FileAttributes::Status::NoSuchAttribute;
    }
    return FileAttributes::write(path, attributeName(), QByteArray::number(label)) ==
           FileAttributes::Status::Ok;
}

QColor ColorLabel::color(int label, bool dark)
{
    switch (label) {
    case Gray:
        return QColor::fromRgbF(0.6431372549019608f, 0.6431372549019608f, 0.6549019607843137f);
    case Green:
        return QColor::fromRgbF(0.4588235294117647f, 0.796078431372549f, 0.30980392156862746f);
    case Purple:
        return QColor::fromRgbF(0.8235294117647058f, 0.5333333333333333f, 0.8823529411764706f);
    case Blue:
        return QColor::fromRgbF(0.36470588235294116f, 0.7215686274509804f, 0.9529411764705882f);
    case Yellow:
        return QColor::fromRgbF(0.9568627450980393f, 0.807843137254902f, 0.28627450980392155f);
    case Red:
        return QColor::fromRgbF(1.0f, 0.403921568627451f, 0.3607843137254902f);
    case Orange:
        return QColor::fromRgbF(0.9803921568627451f, 0.6509803921568628f, 0.27058823529411763f);
    default:
        return dark ? QColor(Qt::white) : QColor(Qt::black);
    }
}
