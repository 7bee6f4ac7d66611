// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <memory>

#include <QString>

class QIODevice;

namespace torven::cli {

// Collects output lines and hands them to a device in large writes. After a refused write it
// takes nothing more and keeps the device's reason.
class OutputBuffer
{
public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{256} * 1024;

    explicit OutputBuffer(QIODevice &device, std::size_t capacity = kDefaultCapacity);

    std::size_t capacity() const { return m_capacity; }

    // Room for n more bytes, n at most capacity(); writes out what is held first when needed.
    // Null once a write has failed.
    char *room(std::size_t n)
    {
        if (m_used + n > m_capacity && !flush())
            return nullptr;
        return m_failed ? nullptr : m_data.get() + m_used;
    }
    // The bytes up to `end`, written into the room, belong to the output.
    void commit(const char *end) { m_used = static_cast<std::size_t>(end - m_data.get()); }
    bool append(const char *bytes, std::size_t n);

    // A line is complete: with flushEachLine set, it is written out at once (for a reader that
    // follows the output as it comes).
    bool endLine() { return !m_flushEachLine || flush(); }
    void setFlushEachLine(bool on) { m_flushEachLine = on; }
    bool flushesEachLine() const { return m_flushEachLine; }

    // The bytes held, not yet written out.
    std::size_t held() const { return m_used; }
    // Writes n bytes straight to the device, as flush() would write them had they been held;
    // nothing may be held. False when the device refused them, now or before.
    bool writeThrough(const char *bytes, std::size_t n);

    // Writes out what is held. False when the device refused it, now or before.
    bool flush();
    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }

private:
    QIODevice &m_device;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_data;
    std::size_t m_used = 0;
    bool m_flushEachLine = false;
    bool m_failed = false;
    QString m_error;
};

} // namespace torven::cli
