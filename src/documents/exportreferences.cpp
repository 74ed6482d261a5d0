#include "documents/exportreferences.h"

#include "platform/regex.h"
#include "platform/stringstable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocumentFragment>
#include <QUrl>

namespace {

// Start tags of the elements through which an HTML reader or layout engine loads
// a file. A quoted attribute value may hold a ">", as a reader takes it; the
// repetition is possessive, so that a tag without an end costs one pass.
const Regex &resourceTagPattern()
{
    static const Regex pattern(
        QStringLiteral("<(img|image|iframe|frame|embed|object|video|audio|source|track|input|"
                       "link|script)\\b(?:\"[^\"]*\"|'[^']*'|[^>])*+>"),
        RegexOption::CaseInsensitive);
    return pattern;
}

// One attribute that names something to load, with its value in one of the three
// HTML spellings (double-quoted, single-quoted, bare).
const Regex &resourceAttributePattern()
{
    static const Regex pattern(
        QStringLiteral("([\\s/])(src|href|data|poster|srcset|background)\\s*=\\s*"
                       "(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        RegexOption::CaseInsensitive);
    return pattern;
}

// An image's description: its alt attribute in any of the three spellings.
const Regex &altAttributePattern()
{
    static const Regex pattern(
        QStringLiteral("[\\s/]alt\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        RegexOption::CaseInsensitive);
    return pattern;
}

QString imageDescription(const QString &tag)
{
    const std::optional<RegexMatch> alt = altAttributePattern().firstMatch(tag);
    if (!alt)
        return QString();
    QString raw;
    for (int group = 1; group <= 3; ++group)
        if (alt->range(group).isFound())
            raw = alt->captured(group);
    return QTextDocumentFragment::fromHtml(raw).toPlainText().simplified();
}

// The name a source gives its file, for the stand-in: the last part of its path.
QString sourceFileName(const QString &source)
{
    QString path = source.trimmed();
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = url.toLocalFile();
    else if (url.isValid() && url.scheme().isEmpty())
        path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? source.trimmed() : name;
}

const Regex &schemePattern()
{
    static const Regex pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return pattern;
}

// An attribute's value with its entities decoded, as a reader decodes it (so that
// "&#47;etc" counts as the path it is).
QString decodedValue(const RegexMatch &attribute)
{
    QString raw;
    for (int group = 3; group <= 5; ++group)
        if (attribute.range(group).isFound())
            raw = attribute.captured(group);
    return QTextDocumentFragment::fromHtml(raw).toPlainText().trimmed();
}

QString attributeEscaped(const QString &value)
{
    return value.toHtmlEscaped();
}

// pandoc takes a local path as it takes a URL: it ends the path at a "?" or "#" and
// decodes each "%xx". With those three escaped it reads back the path as it is.
QString pathForPandoc(const QString &path)
{
    QString escaped;
    escaped.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('%'))
            escaped += QLatin1String("%25");
        else if (c == QLatin1Char('#'))
            escaped += QLatin1String("%23");
        else if (c == QLatin1Char('?'))
            escaped += QLatin1String("%3F");
        else
            escaped += c;
    }
    return escaped;
}

QJsonValue limitedNode(const QJsonValue &node, const QString &baseFolder,
                       const QString &attachmentFolder);

QJsonArray limitedArray(const QJsonArray &array, const QString &baseFolder,
                        const QString &attachmentFolder)
{
    QJsonArray result;
    for (const QJsonValue &item : array)
        result.append(limitedNode(item, baseFolder, attachmentFolder));
    return result;
}

// An image node is {"t": "Image", "c": [attributes, description, [source, title]]}.
QJsonValue limitedNode(const QJsonValue &node, const QString &baseFolder,
                       const QString &attachmentFolder)
{
    if (node.isArray())
        return limitedArray(node.toArray(), baseFolder, attachmentFolder);
    if (!node.isObject())
        return node;
    QJsonObject object = node.toObject();
    if (object.value(QLatin1String("t")).toString() == QLatin1String("Image")) {
        QJsonArray content = object.value(QLatin1String("c")).toArray();
        const QJsonArray description =
            limitedArray(content.at(1).toArray(), baseFolder, attachmentFolder);
        QJsonArray target = content.at(2).toArray();
        const QString source = target.at(0).toString();
        QString kept;
        if (source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            kept = source;
        else if (const QString file =
                     ExportReferences::attachmentForSource(source, baseFolder, attachmentFolder);
                 !file.isEmpty())
            kept = pathForPandoc(file);
        if (kept.isEmpty()) {
            // Only the words stay: a span holding the image's description, or the
            // note naming the file where it has none.
            QJsonArray words = description;
            if (words.isEmpty()) {
                const QStringList parts =
                    ExportReferences::pictureStandInText(QString(), source).split(QLatin1Char(' '));
                for (const QString &part : parts) {
                    if (!words.isEmpty())
                        words.append(QJsonObject{{QLatin1String("t"), QLatin1String("Space")}});
                    words.append(QJsonObject{{QLatin1String("t"), QLatin1String("Str")},
                                             {QLatin1String("c"), part}});
                }
            }
            return QJsonObject{
                {QLatin1String("t"), QLatin1String("Span")},
                {QLatin1String("c"),
                 QJsonArray{QJsonArray{QString(), QJsonArray{QLatin1String("picture-not-attached")},
                                       QJsonArray()},
                            words}}};
        }
        target.replace(0, kept);
        content.replace(1, description);
        content.replace(2, target);
        object.insert(QLatin1String("c"), content);
        return object;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = limitedNode(it.value(), baseFolder, attachmentFolder);
    return object;
}

} // namespace

bool ExportReferences::isLocalFileSource(const QString &source)
{
    const QString trimmed = source.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("//")) ||
        trimmed.startsWith(QLatin1String("\\\\")) || trimmed.startsWith(QLatin1Char('#')))
        return false;
    const std::optional<RegexMatch> scheme = schemePattern().firstMatch(trimmed);
    if (!scheme)
        return true;
    return scheme->captured().chopped(1).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

QString ExportReferences::attachmentForSource(const QString &source, const QString &baseFolder,
                                              const QString &attachmentFolder)
{
    if (!isLocalFileSource(source) || baseFolder.isEmpty() || attachmentFolder.isEmpty())
        return QString();
    const QUrl base = QUrl::fromLocalFile(QDir::cleanPath(baseFolder) + QLatin1Char('/'));
    // A relative reference is percent-encoded as in a URL ("a%20b.png"); a bare path
    // that is not valid as one is taken as it stands.
    QUrl reference(source.trimmed(), QUrl::TolerantMode);
    if (!reference.isValid())
        reference = QUrl::fromLocalFile(source.trimmed());
    const QString path = base.resolved(reference).toLocalFile();
    if (path.isEmpty())
        return QString();
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(attachmentFolder).canonicalFilePath();
    if (real.isEmpty() || folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/')) ||
        !QFileInfo(real).isFile())
        return QString();
    return real;
}

std::optional<QByteArray> ExportReferences::limitedPandocTree(const QByteArray &json,
                                                              const QString &baseFolder,
                                                              const QString &attachmentFolder)
{
    QJsonParseError error;
    const QJsonDocument tree = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !tree.isObject())
        return std::nullopt;
    const QJsonValue limited = limitedNode(tree.object(), baseFolder, attachmentFolder);
    return QJsonDocument(limited.toObject()).toJson(QJsonDocument::Compact);
}

QString ExportReferences::limitedToAttachments(const QString &page, const QString &baseFolder,
                                               const QString &attachmentFolder)
{
    return resourceTagPattern().replaceAll(page, [&](const RegexMatch &tagMatch) {
        const QString tag = tagMatch.captured();
        const bool image =
            tagMatch.captured(1).compare(QLatin1String("img"), Qt::CaseInsensitive) == 0;
        bool refused = false;
        QString rewritten =
            resourceAttributePattern().replaceAll(tag, [&](const RegexMatch &attribute) -> QString {
                const QString value = decodedValue(attribute);
                // A frame, object, embed, script or link loads whatever it names, and
                // an HTML reader may fetch it over the network while it reads the page:
                // none of them goes into a document, wherever its source is.
                if (!image && !value.isEmpty()) {
                    refused = true;
                    return attribute.captured();
                }
                if (!isLocalFileSource(value))
                    return attribute.captured();
                const bool isSource =
                    attribute.captured(2).compare(QLatin1String("src"), Qt::CaseInsensitive) == 0;
                const QString file = image && isSource
                                         ? attachmentForSource(value, baseFolder, attachmentFolder)
                                         : QString();
                if (file.isEmpty()) {
                    refused = true;
                    return attribute.captured();
                }
                // The attachment by its full path: nothing is left for a reader to
                // resolve differently.
                return attribute.captured(1) + attribute.captured(2) + QStringLiteral("=\"") +
                       attributeEscaped(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)) +
                       QLatin1Char('"');
            });
        if (!refused)
            return rewritten;
        if (image) {
            for (const RegexMatch &attribute : resourceAttributePattern().matches(tag))
                if (attribute.captured(2).compare(QLatin1String("src"), Qt::CaseInsensitive) == 0)
                    return pictureStandInHtml(imageDescription(tag), decodedValue(attribute));
        }
        return QString();
    });
}

QString ExportReferences::pictureStandInText(const QString &description, const QString &source)
{
    const QString words = description.simplified();
    if (!words.isEmpty())
        return words;
    return StringsTable::text(QStringLiteral("Export"), QStringLiteral("PICTURE_NOT_ATTACHED"))
        .arg(sourceFileName(source));
}

QString ExportReferences::pictureStandInHtml(const QString &description, const QString &source)
{
    return QStringLiteral("<span class=\"picture-not-attached\">") +
           pictureStandInText(description, source).toHtmlEscaped() + QStringLiteral("</span>");
}

QString ExportReferences::withOutsidePicturesReplaced(const QString &page,
                                                      const QString &baseFolder,
                                                      const QString &attachmentFolder)
{
    // As the reader takes a tag: a quoted value may hold a ">".
    static const Regex imageTag(QStringLiteral("<img\\b(?:\"[^\"]*\"|'[^']*'|[^>])*+>"),
                                RegexOption::CaseInsensitive);
    return imageTag.replaceAll(page, [&](const RegexMatch &tagMatch) {
        const QString tag = tagMatch.captured();
        for (const RegexMatch &attribute : resourceAttributePattern().matches(tag)) {
            if (attribute.captured(2).compare(QLatin1String("src"), Qt::CaseInsensitive) != 0)
                continue;
            const QString source = decodedValue(attribute);
            if (isLocalFileSource(source) &&
                attachmentForSource(source, baseFolder, attachmentFolder).isEmpty())
                return pictureStandInHtml(imageDescription(tag), source);
        }
        return tag;
    });
}
