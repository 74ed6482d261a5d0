#pragma once

#include "editor/editabletext.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;
class PersonalWordList;

// Spelling with hunspell and a dictionary of the system's (/usr/share/hunspell), for
// the user's interface language, else American English. Without any dictionary
// nothing is ever misspelled and there are no guesses.
//
// Web addresses, e-mail addresses, HTML and BBCode tags and the names of address
// schemes ("https") are markup, not words: they are never misspelled. Words the user
// ignored count as correct until the program quits; learnt words are kept in the
// personal word list and count as correct from then on.
class SpellChecker : public QObject
{
    Q_OBJECT

public:
    // The dictionary pair <folder>/<name>.aff and .dic.
    SpellChecker(const QString &dictionaryFolder, const QString &dictionaryName);
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // The checker for the user's language, made on first use.
    static SpellChecker &shared();
    // The dictionary name (such as "en_US") for a language code, among those in
    // `folder`; empty when there is none.
    static QString dictionaryNameForLanguage(const QString &folder, const QString &language);

    bool isAvailable() const { return bool(hunspell_); }
    QString dictionaryName() const { return name_; }

    // Reads the personal word list from `path` (the shared checker uses the default
    // file). False when the file exists but cannot be read.
    bool usePersonalWordList(const QString &path);
    // The word counts as correct for the rest of this session, in every note.
    void ignoreWord(const QString &word);
    // The word goes into the personal word list. False, with the reason in `error`,
    // when it cannot be learnt or the list cannot be written.
    bool learnWord(const QString &word, QString *error = nullptr);
    // Where learnt words are kept.
    QString personalWordListPath() const;

    bool isCorrect(const QString &word) const;
    QStringList guesses(const QString &word) const;
    // The misspelled words of `text`; words with digits are never misspelled.
    QList<EditRange> misspelledRanges(const QString &text) const;
    // The first misspelled word at or after `from`, wrapping round to the start;
    // nullopt-like empty range at -1 when there is none.
    EditRange nextMisspelling(const QString &text, qsizetype from) const;

Q_SIGNALS:
    // The user ignored or learnt a word: every editor checks its spelling again.
    void wordsChanged();

private:
    // Tells hunspell about a word of the user's, so that its other capitalisations
    // count too and guesses may offer it.
    void addToDictionary(const QString &word);
    QByteArray encode(const QString &word) const;
    QString decode(const std::string &bytes) const;

    std::unique_ptr<Hunspell> hunspell_;
    QString name_;
    bool utf8_ = true;
    // hunspell is not safe for use from two threads at once.
    mutable QMutex mutex_;
    QSet<QString> ignored_;
    std::unique_ptr<PersonalWordList> personal_;
};
