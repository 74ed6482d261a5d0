/*
 * Serves both boards through one interface. Each write raises that board's change count under the
 * mutex, then goes either to the in-memory store or, through writeDesktop, to QClipboard as a
 * QMimeData built from the Contents. Reads take the store's copy or convert the desktop's
 * QMimeData back. desktopWrites brackets each desktop write, so a change that QClipboard announces
 * while the write is under way can be told apart as the program's own.
 */
#include "platform/window/pasteboard.h"

#include "platform/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace {

// Shared by both Pasteboard objects. Each array is indexed as indexOf maps a board: 0 is the
// clipboard and 1 the selection. The mutex guards every field.
struct State
{
    QMutex mutex;
    bool inMemory = false;
    Pasteboard::Contents memory[2];
    int changeCount[2] = {0, 0};
};

// Writes of the desktop's boards under way (on the GUI thread, where they happen).
int desktopWrites = 0;

int indexOf(Pasteboard::Board board)
{
    return board == Pasteboard::Board::Clipboard ? 0 : 1;
}

QClipboard::Mode modeOf(Pasteboard::Board board)
{
    return board == Pasteboard::Board::Clipboard ? QClipboard::Clipboard : QClipboard::Selection;
}

// The clipboard counts as present everywhere, the selection only where QClipboard reports one.
// Elsewhere both reads and writes of the selection are skipped.
bool supports(const QClipboard *clipboard, QClipboard::Mode mode)
{
    return mode == QClipboard::Clipboard || clipboard->supportsSelection();
}

State &state()
{
    static State s;
    return s;
}

QClipboard *systemClipboard()
{
    // Without a GUI application there is no clipboard to talk to.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

const QString textTypeName = QString::fromLatin1(Pasteboard::textType);
const QString htmlTypeName = QString::fromLatin1(Pasteboard::htmlType);
const QString urlListTypeName = QString::fromLatin1(Pasteboard::urlListType);

std::unique_ptr<QMimeData> toMimeData(const Pasteboard::Contents &contents)
{
    auto mime = std::make_unique<QMimeData>();
    for (auto it = contents.data.cbegin(); it != contents.data.cend(); ++it)
        mime->setData(it.key(), it.value());
    if (!contents.urls.isEmpty())
        mime->setUrls(contents.urls);
    if (!contents.html.isNull())
        mime->setHtml(contents.html);
    if (!contents.text.isNull())
        mime->setText(contents.text);
    return mime;
}

// With everyType false, only text, HTML and URLs are read and no further format is asked of the
// clipboard. A null mime gives empty Contents.
Pasteboard::Contents fromMimeData(const QMimeData *mime, bool everyType = true)
{
    Pasteboard::Contents contents;
    if (!mime)
        return contents;
    if (mime->hasText())
        contents.text = mime->text();
    if (mime->hasHtml())
        contents.html = mime->html();
    if (mime->hasUrls())
        contents.urls = mime->urls();
    if (!everyType)
        return contents;
    for (const QString &format : mime->formats()) {
        // The three representations above are read through QMimeData, which knows
        // their charset variants; everything else is passed through as it is.
        if (format.startsWith(textTypeName) || format == htmlTypeName || format == urlListTypeName)
            continue;
        contents.data.insert(format, mime->data(format));
    }
    return contents;
}

} // namespace

Pasteboard &Pasteboard::general()
{
    static Pasteboard instance(Board::Clipboard);
    return instance;
}

Pasteboard &Pasteboard::selection()
{
    static Pasteboard instance(Board::Selection);
    return instance;
}

void Pasteboard::setInMemoryForTesting(bool inMemory)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.inMemory = inMemory;
    s.memory[0] = Contents();
    s.memory[1] = Contents();
}

// The count rises even for a write that writeDesktop then drops, for lack of a selection or of a
// GUI application. The lock is released before writeDesktop, so code reacting to the clipboard's
// change can call changeCount or contents without blocking on this non-recursive mutex.
void Pasteboard::setContents(const Contents &contents)
{
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        ++s.changeCount[indexOf(board_)];
        if (s.inMemory) {
            s.memory[indexOf(board_)] = contents;
            return;
        }
    }
    writeDesktop(board_, contents);
}

bool Pasteboard::isWritingTheDesktop()
{
    return desktopWrites > 0;
}

void Pasteboard::writeDesktop(Board board, const Contents &contents)
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard) {
        Log::message(QStringLiteral("Pasteboard: no clipboard without a GUI application"));
        return;
    }
    const QClipboard::Mode mode = modeOf(board);
    if (!supports(clipboard, mode))
        return;
    // Raised around the write alone, because the change is announced from within clear or
    // setMimeData.
    ++desktopWrites;
    // Empty contents clear the board instead of putting an empty QMimeData on it.
    if (contents.isEmpty())
        clipboard->clear(mode);
    else
        // The clipboard takes ownership of the data.
        clipboard->setMimeData(toMimeData(contents).release(), mode);
    --desktopWrites;
}

Pasteboard::Contents Pasteboard::readDesktop(Board board, bool everyType)
{
    QClipboard *clipboard = systemClipboard();
    const QClipboard::Mode mode = modeOf(board);
    if (!clipboard || !supports(clipboard, mode))
        return Contents();
    return fromMimeData(clipboard->mimeData(mode), everyType);
}

void Pasteboard::setText(const QString &text)
{
    Contents contents;
    // A null text would make the contents empty, and setContents would then clear the board. The
    // empty string keeps text/plain present but empty.
    contents.text = text.isNull() ? QLatin1String("") : text;
    setContents(contents);
}

void Pasteboard::setHtml(const QString &html, const QString &plainText)
{
    Contents contents;
    contents.html = html.isNull() ? QLatin1String("") : html;
    // A null plainText leaves text absent, so only the HTML goes on the board.
    contents.text = plainText;
    setContents(contents);
}

void Pasteboard::setUrls(const QList<QUrl> &urls)
{
    Contents contents;
    contents.urls = urls;
    setContents(contents);
}

void Pasteboard::setData(const QString &mimeType, const QByteArray &data)
{
    Contents contents;
    contents.data.insert(mimeType, data);
    setContents(contents);
}

Pasteboard::Contents Pasteboard::contents() const
{
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.inMemory)
            return s.memory[indexOf(board_)];
    }
    return readDesktop(board_);
}

QByteArray Pasteboard::data(const QString &mimeType) const
{
    const Contents c = contents();
    if (mimeType == textTypeName)
        return c.text.isNull() ? QByteArray() : c.text.toUtf8();
    if (mimeType == htmlTypeName)
        return c.html.isNull() ? QByteArray() : c.html.toUtf8();
    // Rebuilt in text/uri-list form, with each encoded URL ended by CRLF. For URLs a and b this
    // gives "a\r\nb\r\n"; no URLs give an empty array.
    if (mimeType == urlListTypeName) {
        QByteArray list;
        for (const QUrl &url : c.urls)
            list += url.toEncoded() + "\r\n";
        return list;
    }
    return c.data.value(mimeType);
}

QStringList Pasteboard::types() const
{
    const Contents c = contents();
    // In the order text, HTML, URL list, then the other types in the map's key order.
    QStringList types;
    if (!c.text.isNull())
        types.append(textTypeName);
    if (!c.html.isNull())
        types.append(htmlTypeName);
    if (!c.urls.isEmpty())
        types.append(urlListTypeName);
    types.append(c.data.keys());
    return types;
}

// Counts writes through this class only, not changes made by other programs.
int Pasteboard::changeCount() const
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.changeCount[indexOf(board_)];
}
