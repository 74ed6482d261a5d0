#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The words the user taught the spelling checker: a text file of one word per line,
// UTF-8, kept in the support folder's spelling folder. The file may have been edited
// by hand or by another copy of the program, so every line is read with care (blank
// lines, surrounding white space, over-long lines and lines with white space inside
// are skipped). Learning a word reads the file again and writes it back atomically
// with the word added at its end, every other line exactly as it was: no word
// written meanwhile and no line of the user's own is lost.
class PersonalWordList
{
public:
    explicit PersonalWordList(const QString &filePath);

    // The list's file in the spelling folder of the support folder.
    static QString defaultFilePath();
    // Whether `word` can be learnt: not empty, no white space, not over-long.
    static bool isLearnable(const QString &word);

    QString filePath() const { return filePath_; }
    // Reads the file; a missing file is an empty list. False when it cannot be read.
    bool load();
    bool contains(const QString &word) const { return words_.contains(word); }
    // Sorted.
    QStringList words() const;

    // Adds the word and writes the file (a word the file already holds writes
    // nothing). False, with the list as it was, when the word cannot be learnt or the
    // file cannot be written; `error` then says why.
    bool learn(const QString &word, QString *error = nullptr);

private:
    static QSet<QString> parse(const QByteArray &bytes);

    QString filePath_;
    QSet<QString> words_;
};
