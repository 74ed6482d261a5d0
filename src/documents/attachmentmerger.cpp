/*
 * Moves each note's attachments into one merged folder, giving clashing names fresh ones, and
 * rewrites text to refer to the new names. The constructor records the names already in the folder
 * as taken; mergeFolder asks mergedName for each staged entry, moves it, records the chosen name
 * and remembers per numbered pattern where the next search for a free number starts. The Rename
 * list it returns feeds rewriteReferences, which looks for three written forms of every old name
 * in a single walk over a character tree.
 */
#include "documents/attachmentmerger.h"

#include "platform/filemanager.h"
#include "platform/log.h"

#include <QHash>
#include <QUrl>

namespace {

// Characters that continue a file name: a reference must not touch one of them.
bool continuesName(QChar c)
{
    // A full stop is left out on purpose: touchesBefore and touchesAfter decide about it by
    // looking one character further.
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
    // "image.png." at the end of a sentence does not touch, but "image.png.bak" does, because 'b'
    // continues a name.
    if (after == QLatin1Char('.'))
        return end + 1 < text.size() && continuesName(text.at(end + 1));
    return continuesName(after);
}

QString linkForm(const QString &name)
{
    // Characters outside the unreserved set and this list are percent-encoded, so "my photo.png"
    // becomes "my%20photo.png", as a link writes it.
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

AttachmentMerger::AttachmentMerger(const QString &mergedFolder, bool forBook)
    : folder_(mergedFolder), forBook_(forBook)
{
    // Entries already in the folder count as taken, so a merged name avoids them.
    FileManager::createDirectory(folder_);
    for (const QString &name : FileManager::contentsOfDirectory(folder_))
        taken_.insert(name);
}

QString AttachmentMerger::mergedName(const QString &name, bool forBook,
                                     const std::function<bool(const QString &)> &taken,
                                     int firstCounter, int *counterUsed)
{
    if (counterUsed)
        *counterUsed = 0;
    // Only in a book does a "&" force a new name even when the name itself is free.
    const bool hasAmpersand = forBook && name.contains(QLatin1Char('&'));
    if (!hasAmpersand && !taken(name))
        return name;
    int counter = 1;
    if (hasAmpersand) {
        QString plain = name;
        plain.remove(QLatin1Char('&'));
        // A name made only of "&"s would become empty, so it goes straight to numbering.
        if (!plain.isEmpty() && !taken(plain))
            return plain;
        // The "&"-less try counts as number 1. With "ab.png" taken, "a&b.png" next tries
        // "a&b_2.png", because the stem still comes from the original name.
        ++counter;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // `dot > 0` keeps a leading dot in the stem: ".hidden" becomes ".hidden_1", not "_1.hidden".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (counter = qMax(counter, firstCounter);; ++counter) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(counter) + extension;
        if (!taken(candidate)) {
            if (counterUsed)
                *counterUsed = counter;
            return candidate;
        }
    }
}

QList<AttachmentMerger::Rename> AttachmentMerger::mergeFolder(const QString &stagedFolder,
                                                              QStringList *failed)
{
    QList<Rename> renames;
    if (!FileManager::isDirectory(stagedFolder))
        return renames;
    const auto taken = [this](const QString &candidate) { return taken_.contains(candidate); };
    for (const QString &name : FileManager::contentsOfDirectory(stagedFolder)) {
        // Numbered names of one pattern are handed out in order: the search for a
        // free number goes on where the last one ended.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // For "image.png" the pattern is "image_%1.png", the key under which nextCounter_ keeps
        // the first number still worth trying.
        const QString pattern = (dot > 0 ? name.left(dot) : name) + QStringLiteral("_%1") +
                                (dot > 0 ? name.mid(dot) : QString());
        int used = 0;
        const QString target =
            mergedName(name, forBook_, taken, nextCounter_.value(pattern, 1), &used);
        // Only numbered answers move the counter. If "image_3.png" was handed out, the next search
        // for that pattern starts at 4.
        if (used > 0)
            nextCounter_.insert(pattern, used + 1);
        QString error;
        if (!FileManager::moveItem(stagedFolder + QLatin1Char('/') + name,
                                   folder_ + QLatin1Char('/') + target, &error)) {
            Log::message(
                QStringLiteral("Export: cannot merge the attachment %1: %2").arg(name, error));
            if (failed)
                failed->append(name);
            continue;
        }
        // A name is recorded as taken only once its entry has actually been moved there.
        taken_.insert(target);
        if (target != name)
            renames.append({name, target});
    }
    // The staged folder is removed even when some of its entries could not be moved.
    FileManager::removeItem(stagedFolder);
    return renames;
}

namespace {
// The forms to find, as a tree of their characters, so that every place in the
// text is tried against all of them in one walk.
struct FormTree
{
    struct Node
    {
        QHash<QChar, int> next;
        int form = -1; // the form that ends here
    };
    // Node 0 is the root, standing for the empty prefix; nodes refer to each other by index in
    // this list.
    QList<Node> nodes{Node()};

    void add(const QString &find, int form)
    {
        int at = 0;
        for (const QChar c : find) {
            auto found = nodes[at].next.constFind(c);
            if (found == nodes[at].next.constEnd()) {
                nodes.append(Node());
                const int created = int(nodes.size() - 1);
                nodes[at].next.insert(c, created);
                at = created;
            } else {
                at = found.value();
            }
        }
        // A second add of the same find would overwrite the form here; rewriteReferences adds each
        // find only once.
        nodes[at].form = form;
    }
};
} // namespace

QString AttachmentMerger::rewriteReferences(const QString &text, const QList<Rename> &renames)
{
    if (renames.isEmpty())
        return text;
    QList<Form> forms;
    QSet<QString> seen;
    FormTree tree;
    const auto add = [&](const QString &find, const QString &replace) {
        // The first rename that produces a given find keeps it. A plain name's link form often
        // equals the name itself, and is then added only once.
        if (find.isEmpty() || seen.contains(find))
            return;
        seen.insert(find);
        tree.add(find, int(forms.size()));
        forms.append({find, replace});
    };
    for (const Rename &rename : renames) {
        add(rename.from, rename.to);
        add(linkForm(rename.from), linkForm(rename.to));
        add(escapedAmpersands(rename.from), escapedAmpersands(rename.to));
    }

    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        // Of the forms that start here, the longest whole one wins.
        int hit = -1;
        // A place right after a name character cannot start a reference, so the tree walk is
        // skipped there.
        if (!touchesBefore(text, at)) {
            int node = 0;
            // The walk goes on past a form's end, so a longer form can still match. Each later
            // whole form overwrites `hit`, so the longest whole form wins.
            for (qsizetype i = at; i < text.size(); ++i) {
                const auto next = tree.nodes.at(node).next.constFind(text.at(i));
                if (next == tree.nodes.at(node).next.constEnd())
                    break;
                node = next.value();
                const int form = tree.nodes.at(node).form;
                if (form >= 0 && !touchesAfter(text, i + 1))
                    hit = form;
            }
        }
        // After a match the whole find is skipped and the replacement is not scanned again.
        // Otherwise one character is copied and the next place is tried.
        if (hit >= 0) {
            result += forms.at(hit).replace;
            at += forms.at(hit).find.size();
        } else {
            result += text.at(at);
            ++at;
        }
    }
    return result;
}
