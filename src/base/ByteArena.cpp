// SPDX-License-Identifier: GPL-3.0-or-later

#include "ByteArena.h"

#include "LargeAllocator.h"

#include <algorithm>
#include <new>

namespace torven {

namespace {
constexpr std::uint64_t kFirstBlock = std::uint64_t{64} * 1024;
constexpr std::uint64_t kWindow = std::uint64_t{1} << ByteArena::kWindowBits;
} // namespace

ByteArena::~ByteArena()
{
    for (const Block &b : m_blocks)
        largememory::release(b.data, b.size);
}

void ByteArena::clear()
{
    for (const Block &b : m_blocks)
        largememory::release(b.data, b.size);
    // Swapped out rather than cleared, so the tables' own memory goes back too.
    std::vector<Window>().swap(m_windows);
    std::vector<Block>().swap(m_blocks);
    m_fill = 0;
    m_fillPtr = nullptr;
    m_fillLeft = 0;
    m_stored = 0;
    m_blockBytes = 0;
}

void ByteArena::moveToRoomFor(std::size_t n)
{
    // Blocks double up to a window, which keeps the unused tail of a block small.
    const std::uint64_t grown =
        m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().size * 2, kWindow);
    const std::uint64_t size = std::max<std::uint64_t>(grown, n);
    const std::uint64_t windows = (size + kWindow - 1) / kWindow;
    const std::uint64_t first = m_windows.size();
    if ((first + windows) * kWindow > kOffsetLimit)
        throw std::bad_alloc();

    // Everything that can fail comes before the first change.
    m_blocks.reserve(m_blocks.size() + 1);
    m_windows.reserve(static_cast<std::size_t>(first + windows));
    auto *data = static_cast<std::uint8_t *>(largememory::allocate(static_cast<std::size_t>(size)));

    m_blocks.push_back(Block{data, size});
    m_blockBytes += size;
    const std::uint64_t start = first * kWindow;
    for (std::uint64_t w = 0; w < windows; ++w)
        m_windows.push_back(Window{data + w * kWindow, start});
    m_fill = start;
    m_fillPtr = data;
    m_fillLeft = static_cast<std::size_t>(size);
}

std::uint64_t ByteArena::addMapped(const std::uint8_t *data, std::uint64_t size)
{
    const std::uint64_t windows = std::max<std::uint64_t>(1, (size + kWindow - 1) / kWindow);
    const std::uint64_t first = m_windows.size();
    if ((first + windows) * kWindow > kOffsetLimit)
        throw std::bad_alloc();
    m_windows.reserve(static_cast<std::size_t>(first + windows));
    const std::uint64_t start = first * kWindow;
    // The data need not be aligned to a window: each window's base is where its offsets start.
    for (std::uint64_t w = 0; w < windows; ++w)
        m_windows.push_back(Window{data + w * kWindow, start});
    return start;
}

} // namespace torven
