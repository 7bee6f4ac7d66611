// SPDX-License-Identifier: GPL-3.0-or-later

#include "OutputBuffer.h"

#include <algorithm>
#include <cstring>

#include <QIODevice>

namespace torven::cli {

// The bytes are left uninitialised; only the first m_used of them are ever written out.
OutputBuffer::OutputBuffer(QIODevice &device, std::size_t capacity)
    : m_device(device), m_capacity(capacity),
      // Slack past the capacity: formatters may store a few bytes beyond what they commit.
      m_data(std::make_unique_for_overwrite<char[]>(capacity + 64))
{}

// Copies in pieces of at most the capacity, flushing whenever a piece does not fit: with 256 KiB
// capacity, 600 KiB goes as 256, 256 and 88 KiB, the first two written out before the next is
// taken.
bool OutputBuffer::append(const char *bytes, std::size_t n)
{
    while (n > 0) {
        char *to = room(std::min(n, m_capacity));
        if (to == nullptr)
            return false;
        const std::size_t take = std::min(n, m_capacity - m_used);
        std::memcpy(to, bytes, take);
        m_used += take;
        bytes += take;
        n -= take;
    }
    return true;
}

bool OutputBuffer::flush()
{
    if (m_failed)
        return false;
    const std::size_t n = m_used;
    // The held bytes are let go before the write; after a refusal m_failed keeps any further bytes
    // out.
    m_used = 0;
    return writeThrough(m_data.get(), n);
}

bool OutputBuffer::writeThrough(const char *bytes, std::size_t n)
{
    if (m_failed)
        return false;
    if (n == 0)
        return true;
    const auto size = static_cast<qint64>(n);
    // A short write counts as a refusal.
    if (m_device.write(bytes, size) != size) {
        m_failed = true;
        m_error = m_device.errorString();
        return false;
    }
    return true;
}

} // namespace torven::cli
