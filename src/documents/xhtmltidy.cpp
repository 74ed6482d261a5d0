/*
 * Runs libtidy in-process and, when it refuses a page, retries once with the tags it reported as
 * unrecognised turned into text. Document and Buffer tie tidy's handle and buffers to scope, so
 * every return frees them. tidyHTML gives output only when parsing, repair and diagnostics all
 * succeed with no errors counted; tidyFile reads a regular file, passes it through the retrying
 * path and writes the result back atomically.
 */
#include "documents/xhtmltidy.h"

#include "platform/filemanager.h"
#include "platform/regularfile.h"

#include <QSet>

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <memory>

namespace {
// Releases the tidy handle when the Document goes, on every path out of tidyHTML.
struct DocumentDeleter
{
    void operator()(TidyDoc doc) const { tidyRelease(doc); }
};
using Document = std::unique_ptr<std::remove_pointer_t<TidyDoc>, DocumentDeleter>;

// A TidyBuffer that frees what tidy allocated in it.
struct Buffer
{
    TidyBuffer buffer;
    Buffer() { tidyBufInit(&buffer); }
    ~Buffer() { tidyBufFree(&buffer); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    // A copy of what tidy wrote; empty when tidy never allocated the buffer.
    QByteArray bytes() const
    {
        return buffer.bp
                   ? QByteArray(reinterpret_cast<const char *>(buffer.bp), qsizetype(buffer.size))
                   : QByteArray();
    }
};

// Output parameters are optional: with a null target the text is dropped.
void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// The tags tidy reported as "<name> is not recognized!", in lower case.
QSet<QByteArray> unrecognisedTags(const QString &diagnostics)
{
    static const QLatin1String ending("> is not recognized!");
    QSet<QByteArray> names;
    for (const QString &line : diagnostics.split(QLatin1Char('\n'))) {
        const qsizetype end = line.indexOf(ending);
        const qsizetype start = end < 0 ? -1 : line.lastIndexOf(QLatin1Char('<'), end);
        if (start >= 0 && end > start + 1)
            names.insert(line.mid(start + 1, end - start - 1).toLower().toUtf8());
    }
    return names;
}

// The characters that can follow a tag's name.
bool endsTagName(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The page with every opening and closing tag of the given names turned into text.
QByteArray withTagsAsText(const QByteArray &html, const QSet<QByteArray> &names)
{
    QByteArray result;
    result.reserve(html.size() + 64);
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html.at(i) == '<') {
            // Skips the "/" of a closing tag so that its name is matched as well: for "</Ctrl>"
            // the name starts at i + 2.
            const qsizetype nameStart = i + 1 + (i + 1 < html.size() && html.at(i + 1) == '/');
            qsizetype nameEnd = nameStart;
            while (nameEnd < html.size() && !endsTagName(html.at(nameEnd)))
                ++nameEnd;
            // Only the "<" is replaced and the rest of the tag is copied on, so "<Ctrl>" becomes
            // "&lt;Ctrl>"; a name that runs to the page's end is left as it is.
            if (nameEnd < html.size() && nameEnd > nameStart &&
                names.contains(html.mid(nameStart, nameEnd - nameStart).toLower())) {
                result += "&lt;";
                continue;
            }
        }
        result += html.at(i);
    }
    return result;
}
} // namespace

std::optional<QByteArray> XhtmlTidy::tidyHTML(const QByteArray &html, QString *diagnostics)
{
    Document doc(tidyCreate());
    Buffer report;
    // Collected instead of printed: tidy would otherwise write to standard error.
    tidySetErrorBuffer(doc.get(), &report.buffer);
    tidyOptSetBool(doc.get(), TidyXhtmlOut, yes);
    tidyOptSetBool(doc.get(), TidyQuiet, yes);
    // So wide that lines practically never wrap.
    tidyOptSetInt(doc.get(), TidyWrapLen, 50000);
    tidyOptSetValue(doc.get(), TidyIndentContent, "auto");
    tidyOptSetValue(doc.get(), TidyCharEncoding, "utf8");

    Buffer input;
    // tidy copies the bytes into its own buffer; the cast only meets its non-const signature.
    tidyBufAppend(&input.buffer, const_cast<char *>(html.constData()), uint(html.size()));
    int status = tidyParseBuffer(doc.get(), &input.buffer);
    if (status >= 0)
        status = tidyCleanAndRepair(doc.get());
    if (status >= 0)
        status = tidyRunDiagnostics(doc.get());
    // Refused when any step fails or tidy counted errors, even if it could still save output;
    // warnings alone do not refuse.
    const bool refused = status < 0 || tidyErrorCount(doc.get()) > 0;
    std::optional<QByteArray> result;
    if (!refused) {
        Buffer output;
        if (tidySaveBuffer(doc.get(), &output.buffer) >= 0)
            result = output.bytes();
    }
    // Set in both outcomes, so a refusal comes with tidy's reasons.
    setText(diagnostics, QString::fromUtf8(report.bytes()));
    return result;
}

std::optional<QByteArray> XhtmlTidy::tidyHTMLWithUnknownTagsAsText(const QByteArray &html,
                                                                   QString *diagnostics)
{
    QString report;
    std::optional<QByteArray> cleaned = tidyHTML(html, &report);
    // Only a refused page is retried, and only once; with no unrecognised tag the first refusal
    // stands, and a retry's report replaces the first.
    if (!cleaned) {
        const QSet<QByteArray> unknown = unrecognisedTags(report);
        if (!unknown.isEmpty())
            cleaned = tidyHTML(withTagsAsText(html, unknown), &report);
    }
    setText(diagnostics, report);
    return cleaned;
}

bool XhtmlTidy::tidyFile(const QString &path, QString *error)
{
    // Reads the whole file; when that fails, contents.error says why.
    const RegularFile::Contents contents = RegularFile::readWhole(path);
    if (!contents.ok) {
        setText(error, QStringLiteral("Cannot read %1").arg(contents.error));
        return false;
    }
    const QByteArray &html = contents.bytes;
    QString diagnostics;
    const std::optional<QByteArray> cleaned = tidyHTMLWithUnknownTagsAsText(html, &diagnostics);
    if (!cleaned) {
        setText(error, QStringLiteral("Tidy refused %1: %2").arg(path, diagnostics.trimmed()));
        return false;
    }
    // The cleaned page replaces the file as a whole, so a failed write leaves the old one.
    return FileManager::writeFileAtomically(path, *cleaned, error);
}
