#include "editor/spellchecker.h"

#include "shared/language.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <hunspell.hxx>

namespace {
constexpr char systemDictionaries[] = "/usr/share/hunspell";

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
} // namespace

SpellChecker::SpellChecker(const QString &dictionaryFolder, const QString &dictionaryName)
    : name_(dictionaryName)
{
    const QString aff =
        dictionaryFolder + QLatin1Char('/') + dictionaryName + QStringLiteral(".aff");
    const QString dic =
        dictionaryFolder + QLatin1Char('/') + dictionaryName + QStringLiteral(".dic");
    if (dictionaryName.isEmpty() || !QFileInfo::exists(aff) || !QFileInfo::exists(dic))
        return;
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                           QFile::encodeName(dic).constData());
    const QString encoding = QString::fromStdString(hunspell_->get_dict_encoding()).toUpper();
    utf8_ = encoding.isEmpty() || encoding == QStringLiteral("UTF-8");
}

SpellChecker::~SpellChecker() = default;

SpellChecker &SpellChecker::shared()
{
    static SpellChecker checker(QString::fromLatin1(systemDictionaries),
                                dictionaryNameForLanguage(QString::fromLatin1(systemDictionaries),
                                                          Language::getLanguage()));
    return checker;
}

QString SpellChecker::dictionaryNameForLanguage(const QString &folder, const QString &language)
{
    const QStringList available =
        QDir(folder).entryList({QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
    QStringList names;
    for (const QString &file : available)
        names << file.chopped(4);
    const QString code = language.toLower();
    // The language's own region first (de_DE before de_AT), then any of its dictionaries.
    const QString preferred = code + QLatin1Char('_') + code.toUpper();
    if (names.contains(preferred))
        return preferred;
    for (const QString &name : names) {
        if (name == code || name.startsWith(code + QLatin1Char('_')))
            return name;
    }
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
    if (!hunspell_ || !isWordToCheck(word))
        return true;
    return hunspell_->spell(encode(word).toStdString());
}

QStringList SpellChecker::guesses(const QString &word) const
{
    QStringList result;
    if (!hunspell_ || word.isEmpty())
        return result;
    for (const std::string &guess : hunspell_->suggest(encode(word).toStdString()))
        result << decode(guess);
    return result;
}

QList<EditRange> SpellChecker::misspelledRanges(const QString &text) const
{
    QList<EditRange> ranges;
    if (!hunspell_)
        return ranges;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = -1;
    for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary()) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            start = position;
        if ((finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) && start >= 0) {
            const QString word = text.mid(start, position - start);
            if (!isCorrect(word))
                ranges << EditRange{start, position - start};
            start = -1;
        }
    }
    return ranges;
}

EditRange SpellChecker::nextMisspelling(const QString &text, qsizetype from) const
{
    const QList<EditRange> ranges = misspelledRanges(text);
    for (const EditRange &range : ranges) {
        if (range.location >= from)
            return range;
    }
    return ranges.isEmpty() ? EditRange{-1, 0} : ranges.first();
}
