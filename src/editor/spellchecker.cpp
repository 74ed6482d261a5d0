/*
 * Wraps a Hunspell dictionary to check words, suggest replacements and find misspelled stretches
 * of text, with a session ignore set and a PersonalWordList consulted before Hunspell. Words go to
 * Hunspell in its encoding, UTF-8 or Latin-1, and come back through decode. misspelledRanges
 * splits text into words with QTextBoundaryFinder, skips those overlapping web or mail addresses
 * and HTML or BBCode tags found by markupSpans, and asks isCorrect about the rest. A mutex guards
 * the ignore set, the personal list and the Hunspell calls after construction; shared() builds one
 * checker from the system dictionary folder and the user's language.
 */
#include "editor/spellchecker.h"

#include "editor/personalwordlist.h"
#include "shared/language.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <hunspell.hxx>

namespace {
constexpr char systemDictionaries[] = "/usr/share/hunspell";

// A word with any digit, such as "mp3", or without a letter is taken as correct, so numbers and
// codes are never flagged.
bool isWordToCheck(QStringView word)
{
    bool letters = false;
    for (QChar c : word) {
        if (c.isDigit())
            return false;
        letters = letters || c.isLetter();
    }
    return letters;
}

// The names of address schemes, written on their own in notes about the web.
bool isSchemeName(const QString &word)
{
    static const QStringList names = {
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
        QStringLiteral("ftps"), QStringLiteral("sftp"),  QStringLiteral("mailto"),
        QStringLiteral("www"),  QStringLiteral("file"),  QStringLiteral("ssh"),
    };
    // Compared case-insensitively, so "HTTP" and "Www" are accepted too.
    return names.contains(word, Qt::CaseInsensitive);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
}

// Where an address ends: white space or a mark that encloses it in text or markup.
bool endsAddress(QChar c)
{
    // Quotes, brackets and pipes end an address so that a link inside parentheses or an HTML
    // attribute does not swallow the closing mark.
    return c.isSpace() || QStringView(u"<>\"'`()[]{}|").contains(c);
}

bool isMailLocalCharacter(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u"._%+-").contains(c);
}

bool isMailDomainCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'-';
}

bool isBBCodeTag(QStringView name)
{
    static const QStringList tags = {
        QStringLiteral("b"),      QStringLiteral("i"),     QStringLiteral("u"),
        QStringLiteral("s"),      QStringLiteral("url"),   QStringLiteral("img"),
        QStringLiteral("quote"),  QStringLiteral("code"),  QStringLiteral("list"),
        QStringLiteral("li"),     QStringLiteral("size"),  QStringLiteral("color"),
        QStringLiteral("center"), QStringLiteral("table"), QStringLiteral("tr"),
        QStringLiteral("td"),     QStringLiteral("th"),    QStringLiteral("h1"),
        QStringLiteral("h2"),     QStringLiteral("h3"),    QStringLiteral("h4"),
        QStringLiteral("h5"),     QStringLiteral("h6"),    QStringLiteral("email"),
    };
    return tags.contains(name.toString(), Qt::CaseInsensitive);
}

struct Span
{
    qsizetype start;
    qsizetype end;
};

// The stretches of `text` that are markup rather than words: web addresses, e-mail
// addresses, HTML and BBCode tags. Every search moves on past what it found and
// every scan looks at each character a bounded number of times, so a long line of
// look-alikes costs linear time.
QList<Span> markupSpans(const QString &text)
{
    // An opener farther than this from its closing mark is not taken as a tag, so a stray '<'
    // cannot hide a long stretch of text.
    constexpr qsizetype longestTag = 1000;
    const qsizetype n = text.size();
    QList<Span> spans;
    const auto addressEnd = [&](qsizetype from) {
        while (from < n && !endsAddress(text.at(from)))
            ++from;
        return from;
    };
    // scheme://...
    for (qsizetype at = text.indexOf(QLatin1String("://")); at >= 0;) {
        // The scheme is the run of scheme characters just before "://"; with none, as in " ://x",
        // nothing is added.
        qsizetype start = at;
        while (start > 0 && isSchemeCharacter(text.at(start - 1)))
            --start;
        const qsizetype end = addressEnd(at + 3);
        if (start < at)
            spans.append({start, end});
        // Searching again from the address end, or just past "://" when the address was empty,
        // keeps the loop moving forward.
        at = text.indexOf(QLatin1String("://"), std::max(end, at + 3));
    }
    // www.example.org without a scheme
    for (qsizetype at = text.indexOf(QLatin1String("www."), 0, Qt::CaseInsensitive); at >= 0;) {
        qsizetype end = at + 4;
        if (at == 0 || !text.at(at - 1).isLetterOrNumber()) {
            end = addressEnd(end);
            spans.append({at, end});
        }
        at = text.indexOf(QLatin1String("www."), end, Qt::CaseInsensitive);
    }
    // name@example.org
    for (qsizetype at = text.indexOf(u'@'); at >= 0;) {
        qsizetype start = at;
        while (start > 0 && isMailLocalCharacter(text.at(start - 1)))
            --start;
        qsizetype end = at + 1;
        bool dot = false;
        while (end < n && isMailDomainCharacter(text.at(end))) {
            dot = dot || text.at(end) == u'.';
            ++end;
        }
        if (start < at && end > at + 1 && dot)
            spans.append({start, end});
        at = text.indexOf(u'@', end);
    }
    // <tag attribute="...">, </tag>, <!-- and [tag], [/tag], [tag=value]
    const auto tags = [&](QChar open, QChar close, auto isName) {
        // closeAt is the first closing mark at or after an opener and is reused until an opener
        // lies past it. Example: in "<<b>" both openers share the '>' at 3; the first fails the
        // name test at '<', the second gives the span 1 to 4.
        qsizetype closeAt = -1;
        for (qsizetype at = text.indexOf(open); at >= 0; at = text.indexOf(open, at + 1)) {
            if (closeAt < at)
                closeAt = text.indexOf(close, at);
            if (closeAt < 0)
                return; // no tag can end any more
            if (closeAt - at <= longestTag && isName(at + 1, closeAt))
                spans.append({at, closeAt + 1});
        }
    };
    tags(u'<', u'>', [&](qsizetype from, qsizetype) {
        // A '/' or '!' may precede the first letter, covering closing tags and lines like
        // "<!DOCTYPE"; what lies between the name and '>' is not checked.
        if (from < n && (text.at(from) == u'/' || text.at(from) == u'!'))
            ++from;
        return from < n && isAsciiLetter(text.at(from));
    });
    tags(u'[', u']', [&](qsizetype from, qsizetype closeAt) {
        if (from < n && text.at(from) == u'/')
            ++from;
        qsizetype end = from;
        while (end < closeAt && (text.at(end).isLetterOrNumber() || text.at(end) == u'*'))
            ++end;
        // The name runs over letters, digits and '*' up to ']' or '='; anything else after it, as
        // in "[b x]", rejects the tag, and "[]" has no name.
        if (end == from || (end < closeAt && text.at(end) != u'='))
            return false;
        // A name starting with '*', as in "[*]", is taken as a list item; other names must be
        // known BBCode tags.
        return text.at(from) == u'*' || isBBCodeTag(QStringView(text).mid(from, end - from));
    });
    // The separate passes are merged by start so inMarkup can walk them in order; spans may
    // overlap or nest.
    std::sort(spans.begin(), spans.end(),
              [](const Span &a, const Span &b) { return a.start < b.start; });
    return spans;
}
} // namespace

SpellChecker::SpellChecker(const QString &dictionaryFolder, const QString &dictionaryName)
    : name_(dictionaryName)
{
    const QString aff =
        dictionaryFolder + QLatin1Char('/') + dictionaryName + QStringLiteral(".aff");
    const QString dic =
        dictionaryFolder + QLatin1Char('/') + dictionaryName + QStringLiteral(".dic");
    // Without both files no Hunspell object is made; every later call then sees a null hunspell_
    // and reports words correct, offers no guesses and adds nothing.
    if (dictionaryName.isEmpty() || !QFileInfo::exists(aff) || !QFileInfo::exists(dic))
        return;
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                           QFile::encodeName(dic).constData());
    const QString encoding = QString::fromStdString(hunspell_->get_dict_encoding()).toUpper();
    // A dictionary naming no encoding is treated as UTF-8; any other encoding is handled as
    // Latin-1 by encode and decode.
    utf8_ = encoding.isEmpty() || encoding == QStringLiteral("UTF-8");
}

bool SpellChecker::usePersonalWordList(const QString &path)
{
    // The file is read before the lock is taken, so checking is not blocked meanwhile; the new
    // list replaces any earlier one even when reading failed.
    auto list = std::make_unique<PersonalWordList>(path);
    const bool read = list->load();
    QMutexLocker lock(&mutex_);
    personal_ = std::move(list);
    // Personal words are also added to the Hunspell object at run time, besides being consulted by
    // isCorrect.
    for (const QString &word : personal_->words())
        addToDictionary(word);
    return read;
}

void SpellChecker::ignoreWord(const QString &word)
{
    if (word.isEmpty())
        return;
    {
        QMutexLocker lock(&mutex_);
        ignored_.insert(word);
    }
    // The signal goes out after the lock is released, so slots that call back into the checker do
    // not deadlock on the non-recursive mutex.
    Q_EMIT wordsChanged();
}

bool SpellChecker::learnWord(const QString &word, QString *error)
{
    {
        QMutexLocker lock(&mutex_);
        // Created on first use when usePersonalWordList was never called; a failed load leaves an
        // empty list, and learn rereads the file in any case.
        if (!personal_) {
            personal_ = std::make_unique<PersonalWordList>(PersonalWordList::defaultFilePath());
            personal_->load();
        }
        // On failure neither Hunspell nor listeners hear of the word, and error carries the reason
        // from PersonalWordList.
        if (!personal_->learn(word, error))
            return false;
        addToDictionary(word);
    }
    Q_EMIT wordsChanged();
    return true;
}

QString SpellChecker::personalWordListPath() const
{
    QMutexLocker lock(&mutex_);
    return personal_ ? personal_->filePath() : PersonalWordList::defaultFilePath();
}

void SpellChecker::addToDictionary(const QString &word)
{
    if (!hunspell_)
        return;
    // A word the dictionary's encoding cannot hold would arrive mangled.
    if (!utf8_ && std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0xFF; }))
        return;
    hunspell_->add(encode(word).toStdString());
}

SpellChecker::~SpellChecker() = default;

SpellChecker &SpellChecker::shared()
{
    // Function-local statics build the checker once, on first call, and C++ makes that
    // initialisation thread-safe; the second static loads the personal list exactly once right
    // after.
    static SpellChecker checker(QString::fromLatin1(systemDictionaries),
                                dictionaryNameForLanguage(QString::fromLatin1(systemDictionaries),
                                                          Language::getLanguage()));
    static const bool personal = checker.usePersonalWordList(PersonalWordList::defaultFilePath());
    Q_UNUSED(personal);
    return checker;
}

QString SpellChecker::dictionaryNameForLanguage(const QString &folder, const QString &language)
{
    // QDir::Name sorts the files, so the fallbacks below pick the first match by name.
    const QStringList available =
        QDir(folder).entryList({QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
    QStringList names;
    for (const QString &file : available)
        names << file.chopped(4);
    const QString code = language.toLower();
    // The language's own region first (de_DE before de_AT), then any of its dictionaries.
    const QString preferred = code + QLatin1Char('_') + code.toUpper();
    // For "de" the preferred name is "de_DE"; with only de_AT and de_CH installed, the loop below
    // returns de_AT.
    if (names.contains(preferred))
        return preferred;
    for (const QString &name : names) {
        if (name == code || name.startsWith(code + QLatin1Char('_')))
            return name;
    }
    // A language with no dictionary falls back to en_US, then to the first by name, and to an
    // empty name for an empty folder, which leaves the checker without Hunspell.
    if (names.contains(QStringLiteral("en_US")))
        return QStringLiteral("en_US");
    return names.isEmpty() ? QString() : names.first();
}

QByteArray SpellChecker::encode(const QString &word) const
{
    return utf8_ ? word.toUtf8() : word.toLatin1();
}

QString SpellChecker::decode(const std::string &bytes) const
{
    return utf8_ ? QString::fromStdString(bytes)
                 : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

bool SpellChecker::isCorrect(const QString &word) const
{
    // Cheap tests come before the lock: no dictionary, digits or no letters, and scheme names all
    // pass without asking Hunspell.
    if (!hunspell_ || !isWordToCheck(word) || isSchemeName(word))
        return true;
    QMutexLocker lock(&mutex_);
    // The ignore set and personal list match exactly, so a differently cased word still goes to
    // Hunspell.
    if (ignored_.contains(word) || (personal_ && personal_->contains(word)))
        return true;
    return hunspell_->spell(encode(word).toStdString());
}

QStringList SpellChecker::guesses(const QString &word) const
{
    QStringList result;
    if (!hunspell_ || word.isEmpty())
        return result;
    QMutexLocker lock(&mutex_);
    for (const std::string &guess : hunspell_->suggest(encode(word).toStdString()))
        result << decode(guess);
    return result;
}

QList<EditRange> SpellChecker::misspelledRanges(const QString &text) const
{
    QList<EditRange> ranges;
    if (!hunspell_)
        return ranges;
    const QList<Span> markup = markupSpans(text);
    qsizetype nextSpan = 0;
    // Words come in order, so the spans are walked along once.
    const auto inMarkup = [&](qsizetype start, qsizetype end) {
        while (nextSpan < markup.size() && markup.at(nextSpan).end <= start)
            ++nextSpan;
        for (qsizetype i = nextSpan; i < markup.size() && markup.at(i).start < end; ++i) {
            if (markup.at(i).end > start)
                return true;
        }
        return false;
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = -1;
    // toNextBoundary returns -1 after the last boundary, which ends the loop; position 0 is
    // examined first with the finder's initial reasons.
    for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary()) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            start = position;
        // Only a word end after a recorded start yields a word, so runs of blanks and punctuation
        // are never checked.
        if ((finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) && start >= 0) {
            const QString word = text.mid(start, position - start);
            if (!inMarkup(start, position) && !isCorrect(word))
                ranges << EditRange{start, position - start};
            start = -1;
        }
    }
    return ranges;
}

EditRange SpellChecker::nextMisspelling(const QString &text, qsizetype from) const
{
    // The whole text is checked again on each call.
    const QList<EditRange> ranges = misspelledRanges(text);
    for (const EditRange &range : ranges) {
        if (range.location >= from)
            return range;
    }
    // With no misspelling at or after from, the search wraps to the first in the text; {-1, 0}
    // means the text has none.
    return ranges.isEmpty() ? EditRange{-1, 0} : ranges.first();
}
