#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

// The general pasteboard: the desktop clipboard, written and read as a whole set
// of representations at once (plain text, HTML, URLs and data of any other MIME
// type); and the X selection (what the pointer selected last, pasted with the middle
// button), written and read the same way where the desktop has one. Tests switch
// both to an in-memory store so that they neither need nor touch the desktop's.
//
// Every write through this class is the program's own: ClipboardKeeper lets it
// stand, where it takes back a write the web engine made by itself.
class Pasteboard
{
public:
    enum class Board { Clipboard, Selection };

    // What the pasteboard holds. A null text or html means that representation is
    // absent (which is not the same as present and empty).
    struct Contents
    {
        QString text;
        QString html;
        QList<QUrl> urls;
        QMap<QString, QByteArray> data; // other MIME types, by type

        bool isEmpty() const
        {
            return text.isNull() && html.isNull() && urls.isEmpty() && data.isEmpty();
        }
        bool operator==(const Contents &other) const = default;
    };

    static constexpr const char *textType = "text/plain";
    static constexpr const char *htmlType = "text/html";
    static constexpr const char *urlListType = "text/uri-list";

    static Pasteboard &general();
    // The X selection. Where the desktop has none, a write goes nowhere and a read
    // finds nothing.
    static Pasteboard &selection();

    // Test seam: in-memory mode keeps the contents in this process only; switching
    // either way starts with an empty pasteboard.
    static void setInMemoryForTesting(bool inMemory);

    // Replaces everything on the pasteboard.
    void setContents(const Contents &contents);
    void clearContents() { setContents(Contents()); }
    void setText(const QString &text);
    // HTML with the plain text that applications without HTML support paste.
    void setHtml(const QString &html, const QString &plainText);
    void setUrls(const QList<QUrl> &urls);
    void setData(const QString &mimeType, const QByteArray &data);

    Contents contents() const;
    QString text() const { return contents().text; }
    QString html() const { return contents().html; }
    QList<QUrl> urls() const { return contents().urls; }
    QByteArray data(const QString &mimeType) const;
    // The MIME types present.
    QStringList types() const;

    // Goes up by one with every write through this class (in-memory and system mode
    // alike), so that a caller can tell whether anything was put on since.
    int changeCount() const;

    // Whether the desktop's board is being written through this class right now (the
    // desktop announces the change while the write is under way).
    static bool isWritingTheDesktop();

private:
    friend class ClipboardKeeper;
    explicit Pasteboard(Board board) : board_(board) {}
    // The desktop's board, whatever the test seam says.
    static void writeDesktop(Board board, const Contents &contents);
    // Another program's board is read for the text, HTML and addresses alone (each
    // further type would be asked of that program in turn).
    static Contents readDesktop(Board board, bool everyType = true);

    const Board board_;
};
