#include "documents/xhtmltidy.h"

#include "platform/filemanager.h"

#include <QFile>

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <memory>

namespace {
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
    QByteArray bytes() const
    {
        return buffer.bp
                   ? QByteArray(reinterpret_cast<const char *>(buffer.bp), qsizetype(buffer.size))
                   : QByteArray();
    }
};

void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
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
    tidyOptSetInt(doc.get(), TidyWrapLen, 50000);
    tidyOptSetValue(doc.get(), TidyIndentContent, "auto");
    tidyOptSetValue(doc.get(), TidyCharEncoding, "utf8");

    Buffer input;
    tidyBufAppend(&input.buffer, const_cast<char *>(html.constData()), uint(html.size()));
    int status = tidyParseBuffer(doc.get(), &input.buffer);
    if (status >= 0)
        status = tidyCleanAndRepair(doc.get());
    if (status >= 0)
        status = tidyRunDiagnostics(doc.get());
    const bool refused = status < 0 || tidyErrorCount(doc.get()) > 0;
    std::optional<QByteArray> result;
    if (!refused) {
        Buffer output;
        if (tidySaveBuffer(doc.get(), &output.buffer) >= 0)
            result = output.bytes();
    }
    setText(diagnostics, QString::fromUtf8(report.bytes()));
    return result;
}

bool XhtmlTidy::tidyFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setText(error, QStringLiteral("Cannot read %1").arg(path));
        return false;
    }
    const QByteArray html = file.readAll();
    file.close();
    QString diagnostics;
    const std::optional<QByteArray> cleaned = tidyHTML(html, &diagnostics);
    if (!cleaned) {
        setText(error, QStringLiteral("Tidy refused %1: %2").arg(path, diagnostics.trimmed()));
        return false;
    }
    return FileManager::writeFileAtomically(path, *cleaned, error);
}
