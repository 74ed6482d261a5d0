#include "documents/attachmentmerger.h"

#include "platform/filemanager.h"
#include "platform/log.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace {

// Characters that continue a file name: a reference must not touch one of them.
bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('~') ||
           c == QLatin1Char('%') || c == QLatin1Char('+') || c == QLatin1Char('-');
}

// A full stop continues a name only when the name goes on after it ("a.png.bak"),
// not when it ends a sentence.
bool touchesBefore(const QString &text, qsizetype at)
{
    if (at == 0)
        return false;
    const QChar before = text.at(at - 1);
    if (before == QLatin1Char('.'))
        return at >= 2 && continuesName(text.at(at - 2));
    return continuesName(before);
}

bool touchesAfter(const QString &text, qsizetype end)
{
    if (end >= text.size())
        return false;
    const QChar after = text.at(end);
    if (after == QLatin1Char('.'))
        return end + 1 < text.size() && continuesName(text.at(end + 1));
    return continuesName(after);
}

QString linkForm(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "!$&'()*+,/:;=?@"));
}

QString escapedAmpersands(const QString &name)
{
    QString escaped = name;
    return escaped.replace(QLatin1String("&"), QLatin1String("&amp;"));
}

struct Form
{
    QString find;
    QString replace;
};

} // namespace

QString AttachmentMerger::mergedName(const QString &name, bool forBook,
                                     const std::function<bool(const QString &)> &taken)
{
    const bool hasAmpersand = forBook && name.contains(QLatin1Char('&'));
    if (!hasAmpersand && !taken(name))
        return name;
    int counter = 1;
    if (hasAmpersand) {
        QString plain = name;
        plain.remove(QLatin1Char('&'));
        if (!plain.isEmpty() && !taken(plain))
            return plain;
        ++counter;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (;; ++counter) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(counter) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

QList<AttachmentMerger::Rename> AttachmentMerger::mergeInto(const QString &stagedFolder,
                                                            const QString &mergedFolder,
                                                            bool forBook, QStringList *failed)
{
    QList<Rename> renames;
    if (!FileManager::isDirectory(stagedFolder))
        return renames;
    FileManager::createDirectory(mergedFolder);
    const auto taken = [&](const QString &candidate) {
        return FileManager::fileExists(mergedFolder + QLatin1Char('/') + candidate);
    };
    for (const QString &name : FileManager::contentsOfDirectory(stagedFolder)) {
        const QString target = mergedName(name, forBook, taken);
        QString error;
        if (!FileManager::moveItem(stagedFolder + QLatin1Char('/') + name,
                                   mergedFolder + QLatin1Char('/') + target, &error)) {
            Log::message(
                QStringLiteral("Export: cannot merge the attachment %1: %2").arg(name, error));
            if (failed)
                failed->append(name);
            continue;
        }
        if (target != name)
            renames.append({name, target});
    }
    FileManager::removeItem(stagedFolder);
    return renames;
}

QString AttachmentMerger::rewriteReferences(const QString &text, const QList<Rename> &renames)
{
    if (renames.isEmpty())
        return text;
    QList<Form> forms;
    QHash<QString, bool> seen;
    const auto add = [&](const QString &find, const QString &replace) {
        if (find.isEmpty() || seen.contains(find))
            return;
        seen.insert(find, true);
        forms.append({find, replace});
    };
    for (const Rename &rename : renames) {
        add(rename.from, rename.to);
        add(linkForm(rename.from), linkForm(rename.to));
        add(escapedAmpersands(rename.from), escapedAmpersands(rename.to));
    }
    // The longest first: of two names that begin alike, the whole one wins.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form &a, const Form &b) { return a.find.size() > b.find.size(); });
    QHash<QChar, QList<const Form *>> byFirst;
    for (const Form &form : std::as_const(forms))
        byFirst[form.find.front()].append(&form);

    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const auto candidates = byFirst.constFind(text.at(at));
        const Form *hit = nullptr;
        if (candidates != byFirst.constEnd() && !touchesBefore(text, at)) {
            for (const Form *form : *candidates) {
                if (QStringView(text).mid(at).startsWith(form->find) &&
                    !touchesAfter(text, at + form->find.size())) {
                    hit = form;
                    break;
                }
            }
        }
        if (hit) {
            result += hit->replace;
            at += hit->find.size();
        } else {
            result += text.at(at);
            ++at;
        }
    }
    return result;
}
