#include "library/notefile/notelisting.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Compares the digit runs starting at a[i] and b[j] by value and moves both
// indices past them. Leading zeros do not count ("007" equals "7" here).
int compareDigitRuns(const QString &a, qsizetype &i, const QString &b, qsizetype &j)
{
    auto run = [](const QString &s, qsizetype &at) {
        while (at < s.size() && s.at(at) == QLatin1Char('0') && at + 1 < s.size() &&
               isAsciiDigit(s.at(at + 1)))
            ++at;
        const qsizetype start = at;
        while (at < s.size() && isAsciiDigit(s.at(at)))
            ++at;
        return QStringView(s).mid(start, at - start);
    };
    const QStringView da = run(a, i);
    const QStringView db = run(b, j);
    if (da.size() != db.size())
        return da.size() < db.size() ? -1 : 1;
    for (qsizetype k = 0; k < da.size(); ++k) {
        if (da.at(k) != db.at(k))
            return da.at(k) < db.at(k) ? -1 : 1;
    }
    return 0;
}

// `fold` gives the character to compare for each one of the names.
template <typename Fold> int compareLoosely(const QString &a, const QString &b, Fold fold)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(j);
        if (isAsciiDigit(ca) && isAsciiDigit(cb)) {
            if (const int order = compareDigitRuns(a, i, b, j))
                return order;
            continue;
        }
        const char16_t fa = fold(ca);
        const char16_t fb = fold(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

char16_t caseFolded(QChar c)
{
    return c.toCaseFolded().unicode();
}

char16_t asItIs(QChar c)
{
    return c.unicode();
}

} // namespace

QString NoteListing::pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1);
}

QString NoteListing::deletingPathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name;
    return name.left(dot);
}

bool NoteListing::isNote(const QString &name, const QString &extension)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return pathExtension(name) == extension;
}

int NoteListing::compareNames(const QString &a, const QString &b)
{
    if (const int order = compareLoosely(a, b, caseFolded))
        return order;
    const int exact = a.compare(b, Qt::CaseSensitive);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

void NoteListing::sortNames(QStringList &names)
{
    // compareNames() in effect, with each name folded once rather than at every one
    // of the sort's comparisons (a notebook of 10,000 notes is sorted as it is
    // chosen, on the window's thread). Folding maps each character to one, and no
    // character folds to a digit, so the folded names compare alike.
    struct Keyed
    {
        QString folded;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (QString &name : names) {
        QString folded = name;
        for (QChar &c : folded)
            c = c.toCaseFolded();
        keyed.push_back({std::move(folded), std::move(name)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (const int order = compareLoosely(a.folded, b.folded, asItIs))
            return order < 0;
        return a.name.compare(b.name, Qt::CaseSensitive) < 0;
    });
    for (qsizetype k = 0; k < names.size(); ++k)
        names[k] = std::move(keyed[size_t(k)].name);
}

QStringList NoteListing::notesInFolder(const QString &folder, const QString &extension, bool *ok)
{
    QDir dir(folder);
    const bool readable = dir.exists() && dir.isReadable();
    if (ok)
        *ok = readable;
    if (!readable)
        return {};
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList notes;
    notes.reserve(entries.size());
    for (const QString &name : entries) {
        if (isNote(name, extension))
            notes.append(name);
    }
    sortNames(notes);
    return notes;
}

int NoteListing::rowToSelect(const QStringList &list, const QString &name, int previousRow)
{
    const qsizetype found = name.isEmpty() ? -1 : list.indexOf(name);
    if (found >= 0)
        return int(found);
    if (previousRow >= 0 && previousRow < list.size())
        return previousRow;
    return -1;
}
