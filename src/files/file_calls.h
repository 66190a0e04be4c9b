#pragma once
// The system calls behind the store's atomic file write, as an interface, so that a
// test can make any one of them fail the way a real disk does (EIO, ENOSPC, EDQUOT).
// Root ignores permissions, so such failures cannot be made with chmod.

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace kestrova {

class FileCalls {
public:
    virtual ~FileCalls() = default;
    // As the POSIX calls of the same names: -1 with errno set on failure.
    virtual int open(const char* path, int flags, int mode);
    virtual long write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    // Makes the entries of a folder durable (a rename inside it): open the folder, fsync it.
    virtual int sync_dir(const char* dir);
};

// The real calls.
FileCalls& system_file_calls();

// The atomic write of data_manager.h through `calls`: the bytes go to a temporary
// file beside `path`, which is synced, then renamed over `path`, then the folder is
// synced. A failure at any step is reported; before the rename the old file stays
// as it was and the temporary file is removed.
bool write_file_atomically(FileCalls& calls, const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Whether `file_name` is one of the temporary names that write makes for the data
// document or its copies ("pta_data.json.Ab3xY9.tmp").
bool is_own_temporary_name(const QString& file_name);

// Removes the temporary files that a killed run left in `dir` (regular files with
// one of our own temporary names only). Returns how many went.
int remove_leftover_temporaries(const QString& dir);

}  // namespace kestrova
