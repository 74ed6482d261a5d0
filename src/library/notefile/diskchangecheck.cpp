#include "library/notefile/diskchangecheck.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

#include <sys/stat.h>

namespace {

struct DiskState
{
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    quint64 inode = 0;
    bool regular = false;
    // Nanoseconds: any write or change of the file's attributes moves the change time.
    qint64 changedNs = 0;
    qint64 modifiedNs = 0;
};

DiskState stateOf(const QString &path)
{
    DiskState state;
    struct stat info;
    // Follows links: what matters is the file whose text the note shows.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.size = qint64(info.st_size);
    state.inode = quint64(info.st_ino);
    state.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    state.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.modified = QFileInfo(path).lastModified();
    return state;
}

} // namespace

void DiskChangeCheck::forget()
{
    *this = DiskChangeCheck();
}

void DiskChangeCheck::remember(const QString &path, const QByteArray &bytes)
{
    remember(path, bytes, {});
}

bool DiskChangeCheck::remember(const QString &path, const QByteArray &bytes,
                               const std::function<bool()> &stop)
{
    const DiskState state = stateOf(path);
    std::optional<QByteArray> hashed = hash(bytes, stop);
    if (!hashed)
        return false;
    known_ = true;
    path_ = path;
    existed_ = true;
    // Our bytes, not a re-read: a change that slipped in between our write and this
    // moment must still count as a change at the next check.
    size_ = bytes.size();
    modified_ = state.modified;
    inode_ = state.inode;
    hash_ = std::move(*hashed);
    return true;
}

void DiskChangeCheck::rememberAbsent(const QString &path)
{
    forget();
    known_ = true;
    path_ = path;
}

void DiskChangeCheck::moved(const QString &path)
{
    path_ = path;
    checked_.reset();
}

DiskChangeCheck::Change DiskChangeCheck::check()
{
    checked_.reset();
    if (!known_)
        return Change::None;
    const DiskState state = stateOf(path_);
    if (!existed_)
        return state.exists ? Change::Modified : Change::None;
    if (!state.exists)
        return Change::Deleted;
    // A folder or device in the note's place holds no other version to keep: the
    // write fails and says why, and from then on the note counts as having no file.
    if (!state.regular) {
        existed_ = false;
        return Change::None;
    }
    if (state.size != size_)
        return Change::Modified;
    // Same size: the bytes decide, even with the same date and file (a writer may
    // put the old date back, and dates can be coarse). Read only from a regular file
    // and no further than the size remembered: a FIFO or device put in its place
    // since the look above would hold this (the window's) thread in open() or read()
    // for good.
    const RegularFile::Contents contents = RegularFile::read(path_, size_);
    if (!contents.ok) {
        const DiskState now = stateOf(path_);
        if (now.exists && !now.regular) {
            existed_ = false;
            return Change::None;
        }
        return Change::Modified;
    }
    if (!contents.complete || hash(contents.bytes) != hash_)
        return Change::Modified;
    modified_ = state.modified;
    inode_ = state.inode;
    checked_ = Checked{state.inode, state.size, state.changedNs, state.modifiedNs};
    return Change::None;
}

bool DiskChangeCheck::stillAsChecked() const
{
    if (!known_)
        return true;
    if (!existed_) {
        // No file, or a folder or device no write replaces (the write fails and says
        // why): as the check saw it unless a file came.
        const DiskState now = stateOf(path_);
        return !now.exists || !now.regular;
    }
    if (!checked_)
        return false;
    const DiskState now = stateOf(path_);
    return now.exists && now.regular &&
           Checked{now.inode, now.size, now.changedNs, now.modifiedNs} == *checked_;
}

QByteArray DiskChangeCheck::hash(const QByteArray &bytes)
{
    return *hash(bytes, [] { return false; });
}

std::optional<QByteArray> DiskChangeCheck::hash(const QByteArray &bytes,
                                                const std::function<bool()> &stop)
{
    // Two lanes of Qt's keyed hash (seeded anew in each process), each piece seeded
    // with the lane so far: 128 bits that tell our own bytes from anything else a
    // program writes, at several times the speed of a cryptographic hash (Blake2b
    // took a tenth of a second of each save of a 30 MB note, which hashes twice). No
    // one gains by making two texts hash alike: a program that may write the note
    // may as well write over it.
    size_t lanes[2] = {QHashSeed::globalSeed(), QHashSeed::globalSeed() ^ 0x9E3779B97F4A7C15u};
    constexpr qsizetype piece = 1024 * 1024;
    for (qsizetype at = 0; at < bytes.size() || at == 0; at += piece) {
        if (stop && stop())
            return std::nullopt;
        const QByteArrayView part =
            QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at));
        for (size_t &lane : lanes)
            lane = qHashBits(part.data(), size_t(part.size()), lane);
    }
    return QByteArray(reinterpret_cast<const char *>(lanes), sizeof lanes);
}
