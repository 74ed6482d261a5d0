#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace TestSupport {

// Swaps a folder and a symbolic link (two names in one folder) back and forth on a
// thread of its own, as fast as it can, until it goes (leaving the names as it found them): whoever
// reads beneath the folder's name meanwhile finds the folder at one moment and the link the next.
// Each swap is one exchange of the two names, so one of them is always the folder.
class FolderSwapper
{
public:
    FolderSwapper(const QString &folder, const QString &link);
    ~FolderSwapper();
    FolderSwapper(const FolderSwapper &) = delete;
    FolderSwapper &operator=(const FolderSwapper &) = delete;

    // Swaps done so far (an exchange the file system refused counts not).
    long swaps() const { return swaps_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

} // namespace TestSupport
