/*
 * Reads and writes property lists in their XML form. QVariant maps, hashes, lists, strings,
 * booleans, numbers, dates and byte arrays map onto dict, array, string, true/false, integer,
 * real, date and data elements. writeValue and readValue recurse one call per nesting level and
 * stop past maximumDepth. toXml and fromXml wrap that recursion in the plist envelope, and the
 * file functions add an atomic save and a size-limited read. Errors travel as a reason string, set
 * by whichever step fails first.
 */
#include "shared/propertylist.h"

#include "platform/regularfile.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {
// Bounds the recursion in both directions, so a deeply nested value or file ends in an error
// instead of exhausting the stack.
constexpr int maximumDepth = 512;

// XML 1.0 has no way to carry most control characters, U+FFFE, U+FFFF or a lone
// surrogate, not even as a character reference. The writer would drop them or,
// for a lone surrogate, break the rest of the file; such a text is refused.
bool checkText(const QString &text, QString &error)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        bool allowed = c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0xD800) ||
                       (c >= 0xE000 && c <= 0xFFFD);
        // A high surrogate followed by a low one is a valid pair for a character above U+FFFF. The
        // index skips the low half so it is not judged alone; a surrogate without its partner
        // still fails.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            allowed = true;
            ++i;
        }
        if (!allowed) {
            // Quotes at most the first 40 characters, and shows the code unit in upper-case hex
            // padded to four digits: 0x1 shows as U+0001.
            error =
                QStringLiteral("the text \"%1\" holds the character U+%2, which a property "
                               "list cannot keep")
                    .arg(text.left(40), QString::number(c, 16).toUpper().rightJustified(4, u'0'));
            return false;
        }
    }
    return true;
}

// A reader turns a raw carriage return (and CR LF) into a line feed, so it goes as a
// character reference.
void writeText(QXmlStreamWriter &xml, const QString &element, const QString &text)
{
    xml.writeStartElement(element);
    qsizetype start = 0;
    // For "a\r\nb" this writes "a", then "&#13;", then "\nb". writeCharacters escapes any markup
    // in the pieces between.
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', start)) {
        xml.writeCharacters(text.mid(start, cr - start));
        xml.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    xml.writeCharacters(text.mid(start));
    xml.writeEndElement();
}

bool writeValue(QXmlStreamWriter &xml, const QVariant &value, QString &error, int depth)
{
    // depth counts levels below the root value, which is written at 0.
    if (depth > maximumDepth) {
        error = QStringLiteral("nested too deeply");
        return false;
    }
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!checkText(it.key(), error))
                return false;
            writeText(xml, QStringLiteral("key"), it.key());
            if (!writeValue(xml, it.value(), error, depth + 1))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QVariantHash: {
        // Copying into a map sorts the keys, so the same hash always gives the same file. The call
        // stays at the same depth because the copy is not a new level.
        QVariantMap sorted;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return writeValue(xml, sorted, error, depth);
    }
    case QMetaType::QVariantList:
    // A QStringList converts to a list of string variants; it reads back as a QVariantList.
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            if (!writeValue(xml, item, error, depth + 1))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        if (!checkText(value.toString(), error))
            return false;
        writeText(xml, QStringLiteral("string"), value.toString());
        return true;
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        // Every signed type, and the unsigned types that fit, go through toLongLong. ULongLong and
        // ULong use toULongLong, so values above the signed range keep their digits.
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        QString text;
        // NaN and the infinities have no decimal form; these words are what readValue accepts
        // back. Seventeen significant digits are enough for any double to read back exactly.
        if (std::isnan(number))
            text = QStringLiteral("nan");
        else if (std::isinf(number))
            text = number > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        else
            text = QString::number(number, 'g', 17);
        xml.writeTextElement(QStringLiteral("real"), text);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            error = QStringLiteral("invalid date");
            return false;
        }
        // Stored in UTC to the second, so any milliseconds are dropped.
        xml.writeTextElement(QStringLiteral("date"),
                             date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
        return true;
    }
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"),
                             QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    default:
        // An invalid QVariant has no type name, hence "(none)".
        error = QStringLiteral("a value of type %1 has no property-list form")
                    .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name()
                                                                     : "(none)"));
        return false;
    }
}

// Reads the element the reader stands on (its start tag just read).
std::optional<QVariant> readValue(QXmlStreamReader &xml, QString &error, int depth)
{
    if (depth > maximumDepth) {
        error = QStringLiteral("nested too deeply");
        return std::nullopt;
    }
    const QString name = xml.name().toString();
    if (name == QLatin1String("dict")) {
        QVariantMap map;
        // readNextStartElement returns false both at the dict's end tag and on an error; the
        // hasError test below tells the two apart. A repeated key replaces the earlier value.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("key")) {
                error = QStringLiteral("dict entry without key");
                return std::nullopt;
            }
            const QString key = xml.readElementText();
            if (!xml.readNextStartElement()) {
                error = QStringLiteral("key \"%1\" without value").arg(key);
                return std::nullopt;
            }
            std::optional<QVariant> item = readValue(xml, error, depth + 1);
            if (!item)
                return std::nullopt;
            map.insert(key, *item);
        }
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(map);
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            std::optional<QVariant> item = readValue(xml, error, depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(list);
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        // true and false are empty elements; skipping to the end tag lets the parent's loop go on.
        xml.skipCurrentElement();
        return QVariant(name == QLatin1String("true"));
    }
    // An element holding child elements makes readElementText fail and puts the reader in error.
    const QString text = xml.readElementText();
    if (xml.hasError())
        return std::nullopt;
    if (name == QLatin1String("string"))
        return QVariant(text);
    if (name == QLatin1String("integer")) {
        bool ok = false;
        // Signed is tried first. A value beyond qlonglong but within qulonglong comes back
        // unsigned, as writeValue writes it; anything else falls through to the error below.
        const qlonglong number = text.trimmed().toLongLong(&ok);
        if (ok)
            return QVariant(number);
        const qulonglong big = text.trimmed().toULongLong(&ok);
        if (ok)
            return QVariant(big);
    } else if (name == QLatin1String("real")) {
        // Lower-cased, so "NaN" or "Infinity" are accepted too, along with "infinity", "inf" and
        // "-inf" besides the writer's own words.
        const QString trimmed = text.trimmed().toLower();
        if (trimmed == QLatin1String("nan"))
            return QVariant(std::nan(""));
        if (trimmed == QLatin1String("+infinity") || trimmed == QLatin1String("infinity") ||
            trimmed == QLatin1String("inf"))
            return QVariant(HUGE_VAL);
        if (trimmed == QLatin1String("-infinity") || trimmed == QLatin1String("-inf"))
            return QVariant(-HUGE_VAL);
        bool ok = false;
        const double number = trimmed.toDouble(&ok);
        if (ok)
            return QVariant(number);
    } else if (name == QLatin1String("date")) {
        // Parsed as ISO 8601 and brought to UTC, the same form writeValue writes.
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (date.isValid())
            return QVariant(date.toUTC());
    } else if (name == QLatin1String("data")) {
        QByteArray compact = text.toLatin1();
        // Line breaks and spaces inside the base64 are removed first; any other stray character
        // aborts the decode.
        compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
        const auto decoded =
            QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return QVariant(*decoded);
    } else {
        error = QStringLiteral("unknown element <%1>").arg(name);
        return std::nullopt;
    }
    // Reached by a known element whose text did not parse.
    error = QStringLiteral("bad <%1> value \"%2\"").arg(name, text.left(40));
    return std::nullopt;
}
} // namespace

QByteArray PropertyList::toXml(const QVariant &root, QString *error)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // tabs, as property lists are usually indented
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    QString reason;
    // On failure the partly written buffer is dropped and a null array returned, which writeToFile
    // tests with isNull.
    if (!writeValue(xml, root, reason, 0)) {
        if (error)
            *error = reason;
        return QByteArray();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("the list could not be written as XML");
        return QByteArray();
    }
    return out;
}

std::optional<QVariant> PropertyList::fromXml(const QByteArray &data, QString *error)
{
    QXmlStreamReader xml(data);
    QString reason;
    std::optional<QVariant> root;
    // The first element must be plist, and the element after it is read as the root value.
    if (xml.readNextStartElement() && xml.name() == QLatin1String("plist")) {
        if (xml.readNextStartElement())
            root = readValue(xml, reason, 0);
        else
            reason = QStringLiteral("empty plist");
    } else if (!xml.hasError()) {
        reason = QStringLiteral("not a property list");
    }
    // An XML error replaces any reason from readValue and discards the root, so malformed XML
    // never yields a value.
    if (xml.hasError()) {
        reason = xml.errorString();
        root.reset();
    }
    // error is written only on failure; on success it is left untouched.
    if (!root && error)
        *error = reason;
    return root;
}

bool PropertyList::writeToFile(const QVariant &root, const QString &path, QString *error)
{
    QString reason;
    const QByteArray xml = toXml(root, &reason);
    if (xml.isNull()) {
        if (error)
            *error = reason;
        return false;
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::optional<QVariant> PropertyList::readFromFile(const QString &path, QString *error)
{
    // Reading stops at largestFile bytes. A larger file comes back incomplete and is refused, not
    // parsed in part.
    const RegularFile::Contents contents = RegularFile::read(path, largestFile);
    if (!contents.ok || !contents.complete) {
        if (error)
            *error = contents.ok
                         ? QStringLiteral("%1: larger than %2 bytes").arg(path).arg(largestFile)
                         : contents.error;
        return std::nullopt;
    }
    return fromXml(contents.bytes, error);
}
