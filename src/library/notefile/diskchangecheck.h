#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// What a note's file held when this program last read or wrote it, so that a save
// never writes over a change another program (a sync client, another editor) made
// in the meantime. A file counts as changed when it is gone, appeared, or holds
// other bytes; a new modification date alone (a touch, a rewrite of the same
// bytes) is no change.
class DiskChangeCheck
{
public:
    enum class Change {
        None,     // the file is as it was (or nothing is known about it yet)
        Modified, // other bytes, or a file where there was none
        Deleted,  // it was there and is gone
    };

    // Nothing known: every check answers None.
    void forget();
    // The file at `path` holds `bytes` now (just read or written).
    void remember(const QString &path, const QByteArray &bytes);
    // The same for a read in the background, hashing in pieces and asking `stop`
    // before each whether it is still wanted: false, with nothing remembered, when
    // it stopped.
    bool remember(const QString &path, const QByteArray &bytes, const std::function<bool()> &stop);
    // There is no file at `path` now (a note not saved yet).
    void rememberAbsent(const QString &path);
    // The file remembered was renamed or moved to `path` by this program: what is
    // known of it holds there.
    void moved(const QString &path);

    bool knows() const { return known_; }
    QString path() const { return path_; }
    QDateTime modified() const { return modified_; }

    // Compares the file on disk with what is remembered. A file whose date moved but
    // whose bytes are the same is remembered afresh and answers None.
    Change check();

    // After a check() that found no change: whether the file is still exactly as that
    // check saw it (the same file, size and change time), asked again right before a
    // write replaces it. A check that found a change (or none yet) answers false; a
    // note without a file answers whether there still is none.
    bool stillAsChecked() const;

    // The hash used to compare contents: the same bytes give the same hash within
    // one run of the program only (it is keyed anew in each), so it is never stored.
    static QByteArray hash(const QByteArray &bytes);
    // The same hash in pieces; nothing when `stop` said stop.
    static std::optional<QByteArray> hash(const QByteArray &bytes,
                                          const std::function<bool()> &stop);

private:
    bool known_ = false;
    bool existed_ = false;
    QString path_;
    qint64 size_ = -1;
    QDateTime modified_;
    quint64 inode_ = 0;
    QByteArray hash_;
    struct Checked
    {
        quint64 inode = 0;
        qint64 size = 0;
        qint64 changedNs = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Checked &) const = default;
    };
    std::optional<Checked> checked_; // the file as the last check() found it unchanged
};
