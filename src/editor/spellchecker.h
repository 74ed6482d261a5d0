#pragma once

#include "editor/editabletext.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// Spelling with hunspell and a dictionary of the system's (/usr/share/hunspell), for
// the user's interface language, else American English. Without any dictionary
// nothing is ever misspelled and there are no guesses.
class SpellChecker
{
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

    bool isCorrect(const QString &word) const;
    QStringList guesses(const QString &word) const;
    // The misspelled words of `text`; words with digits are never misspelled.
    QList<EditRange> misspelledRanges(const QString &text) const;
    // The first misspelled word at or after `from`, wrapping round to the start;
    // nullopt-like empty range at -1 when there is none.
    EditRange nextMisspelling(const QString &text, qsizetype from) const;

private:
    QByteArray encode(const QString &word) const;
    QString decode(const std::string &bytes) const;

    std::unique_ptr<Hunspell> hunspell_;
    QString name_;
    bool utf8_ = true;
};
