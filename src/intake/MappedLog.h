// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include <sys/stat.h>

namespace torven {

// A log mapped read-only, so that its frames can be referred to where they lie instead of being
// copied. It stays mapped, and its file open, as long as the object.
//
// The file may change while it is mapped. Reading a page the file no longer has would end the
// program with SIGBUS; instead such a page reads as zeros from then on (a handler puts a page of
// zeros in its place) and the log counts as changed. check() looks at the file itself (size,
// modification time) and says how much of what was read still holds: bytes past a truncation are
// gone, and a log rewritten in place holds nothing of what was read.
class MappedLog
{
public:
    // Maps the regular file open as `fd` (the object keeps a duplicate of it). Null when it cannot
    // be mapped: an empty file, a file system that refuses, no address space left.
    static std::unique_ptr<MappedLog> map(int fd, const QString &path);
    ~MappedLog();
    MappedLog(const MappedLog &) = delete;
    MappedLog &operator=(const MappedLog &) = delete;

    const std::uint8_t *data() const { return m_data; }
    std::uint64_t size() const { return m_size; }
    const QString &path() const { return m_path; }

    // Bytes from the start that still hold what was read: size() until the file changes.
    std::uint64_t intactBytes() const { return m_intact; }
    // Looks at the file again. True when it now holds less of what was read than before (and
    // intactBytes() says how much); what was lost reads as zeros from then on.
    bool check();

    // The bytes before `upTo` have been read through: their pages leave the process's resident
    // memory. They stay in the page cache, and reading them again maps them back. Advice only.
    void doneReading(std::uint64_t upTo) const;
    // The reading of the log is over (read through, stopped or failed): reads that come in order
    // get the system's read-ahead again. Advice only.
    void readingEnded() const;

private:
    MappedLog(int fd, const std::uint8_t *data, std::uint64_t size, const struct stat &st,
              QString path, int slot);
    // Puts zeros in place of the mapped bytes from `from` on.
    void zeroFrom(std::uint64_t from);

    int m_fd;
    const std::uint8_t *m_data;
    std::uint64_t m_size;
    struct stat m_stat;
    QString m_path;
    int m_slot; // in the table the SIGBUS handler looks at; -1: none free
    std::uint64_t m_intact;
    mutable std::uint64_t m_released = 0; // pages before it were let go
};

} // namespace torven
