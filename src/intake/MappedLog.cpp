// SPDX-License-Identifier: GPL-3.0-or-later

#include "MappedLog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace torven {

namespace {

// The mappings the SIGBUS handler knows: it may run at any moment, so the table is fixed and
// read with atomics only. A log that finds no free slot is read as an unmapped one is.
struct Slot
{
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uintptr_t> lowestFault{UINTPTR_MAX};
};
constexpr int kSlots = 1024;
std::array<Slot, kSlots> g_slots;
struct sigaction g_previous
{};

std::uintptr_t pageSize()
{
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void onBusError(int sig, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot &slot : g_slots) {
        if (address < slot.begin.load(std::memory_order_acquire) ||
            address >= slot.end.load(std::memory_order_acquire))
            continue;
        // A page the file no longer has: zeros in its place, and the fault is noted for check().
        const std::uintptr_t page = address & ~(pageSize() - 1);
        void *zeros = ::mmap(static_cast<char *>(info->si_addr) - (address - page), pageSize(),
                             PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        std::uintptr_t seen = slot.lowestFault.load();
        while (page < seen && !slot.lowestFault.compare_exchange_weak(seen, page)) {
        }
        return;
    }
    // Not one of ours: as it would have gone without this handler.
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(sig, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
    } else {
        ::signal(sig, SIG_DFL); // the fault comes again on return and ends the program
    }
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action
        {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

int takeSlot(const std::uint8_t *data, std::uint64_t size)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    for (int i = 0; i < kSlots; ++i) {
        Slot &slot = g_slots[static_cast<std::size_t>(i)];
        if (slot.end.load() != 0)
            continue;
        slot.lowestFault.store(UINTPTR_MAX);
        slot.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        slot.end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
        return i;
    }
    return -1;
}

// Maps the file read-only at an address half a huge page off the huge page boundaries. The
// system maps a large cached piece of a file (up to 2 MiB) whole into the process when one of its
// bytes is read, as long as it does not straddle such a boundary: a chart that reads a few records
// every few megabytes would then count most of the log as the process's memory. Off the
// boundaries a read maps a few pages around it.
void *mapOffHugeBoundaries(int fd, std::size_t size)
{
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (size <= kHuge / 2 || size > SIZE_MAX - 2 * kHuge)
        return ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    // Address space only, to place the mapping in.
    const std::size_t span = size + 2 * kHuge;
    void *room =
        ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    const auto begin = reinterpret_cast<std::uintptr_t>(room);
    const std::size_t skip = (kHuge - begin % kHuge) % kHuge + kHuge / 2;
    char *at = static_cast<char *>(room) + skip;
    void *data = ::mmap(at, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
    if (data == MAP_FAILED) {
        ::munmap(room, span);
        return MAP_FAILED;
    }
    // The address space around it goes back.
    const std::size_t used = skip + (size + pageSize() - 1) / pageSize() * pageSize();
    ::munmap(room, skip);
    if (span > used)
        ::munmap(static_cast<char *>(room) + used, span - used);
    return data;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::unique_ptr<MappedLog> MappedLog::map(int fd, const QString &path)
{
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return nullptr;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > SIZE_MAX / 2)
        return nullptr;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    void *data = mapOffHugeBoundaries(own, static_cast<std::size_t>(size));
    if (data == MAP_FAILED) {
        ::close(own);
        return nullptr;
    }
    ::madvise(data, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    installHandler();
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const int slot = takeSlot(bytes, size);
    if (slot < 0) {
        ::munmap(data, static_cast<std::size_t>(size));
        ::close(own);
        return nullptr;
    }
    return std::unique_ptr<MappedLog>(new MappedLog(own, bytes, size, st, path, slot));
}

MappedLog::MappedLog(int fd, const std::uint8_t *data, std::uint64_t size, const struct stat &st,
                     QString path, int slot)
    : m_fd(fd), m_data(data), m_size(size), m_stat(st), m_path(std::move(path)), m_slot(slot),
      m_intact(size)
{}

MappedLog::~MappedLog()
{
    Slot &slot = g_slots[static_cast<std::size_t>(m_slot)];
    slot.end.store(0);
    slot.begin.store(0);
    ::munmap(const_cast<std::uint8_t *>(m_data), static_cast<std::size_t>(m_size));
    ::close(m_fd);
}

void MappedLog::zeroFrom(std::uint64_t from)
{
    // Whole pages only: the page holding `from` keeps the bytes before it, and the system shows
    // zeros past the end of a file in its last page anyway.
    const std::uint64_t page = pageSize();
    const std::uint64_t start = (from + page - 1) / page * page;
    if (start < m_size) {
        // Failing, it leaves the file's pages, which the SIGBUS handler deals with.
        (void)::mmap(const_cast<std::uint8_t *>(m_data) + start,
                     static_cast<std::size_t>(m_size - start), PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    }
    if (from < start && from < m_size) {
        // Bytes of a rewritten file before the first whole page: a private copy of that page
        // with zeros from `from` on.
        const std::uint64_t pageStart = start - page;
        auto *copy = static_cast<std::uint8_t *>(::mmap(nullptr, static_cast<std::size_t>(page),
                                                        PROT_READ | PROT_WRITE,
                                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (copy != MAP_FAILED) {
            std::memcpy(copy, m_data + pageStart, static_cast<std::size_t>(from - pageStart));
            ::mprotect(copy, static_cast<std::size_t>(page), PROT_READ);
            ::mremap(copy, static_cast<std::size_t>(page), static_cast<std::size_t>(page),
                     MREMAP_MAYMOVE | MREMAP_FIXED, const_cast<std::uint8_t *>(m_data) + pageStart);
        }
    }
}

void MappedLog::doneReading(std::uint64_t upTo) const
{
    // Whole pages, in steps large enough that the calls cost nothing next to the reading. The
    // mapping is shared and read-only, so dropping its pages loses nothing: the file's pages stay
    // cached, and a page of zeros put in place of a lost one reads as zeros again. Not the page
    // that holds the last intact byte of a changed log: that one is a private copy.
    constexpr std::uint64_t kStep = std::uint64_t{4} << 20;
    const std::uint64_t last = std::min(m_intact, m_size) / pageSize() * pageSize();
    const std::uint64_t end = std::min(upTo / pageSize() * pageSize(), last);
    if (end <= m_released || (end < m_released + kStep && end < last))
        return;
    // The pages read since, and now and then (and at the end) all from the start: pages a view
    // read meanwhile (a chart reads records all over) go too, without the system walking every
    // page before for each step.
    constexpr std::uint64_t kSweep = std::uint64_t{64} << 20;
    const std::uint64_t from = end == last || end / kSweep != m_released / kSweep ? 0 : m_released;
    (void)::madvise(const_cast<std::uint8_t *>(m_data) + from, static_cast<std::size_t>(end - from),
                    MADV_DONTNEED);
    // Views read single records behind the reader meanwhile (a chart's columns and labels all over
    // the log). With the mapping's read-ahead each such read of a log larger than the file cache
    // fetched megabytes from disk, a redraw gigabytes, and the reading crawled; read one page.
    (void)::madvise(const_cast<std::uint8_t *>(m_data) + m_released,
                    static_cast<std::size_t>(end - m_released), MADV_RANDOM);
    m_released = end;
}

void MappedLog::readingEnded() const
{
    // Exports and Trends go through the log in order again: give them the system's read-ahead.
    (void)::madvise(const_cast<std::uint8_t *>(m_data), static_cast<std::size_t>(m_size),
                    MADV_NORMAL);
}

bool MappedLog::check()
{
    std::uint64_t intact = m_intact;
    struct stat now
    {};
    if (::fstat(m_fd, &now) == 0) {
        const auto size = static_cast<std::uint64_t>(std::max<off_t>(now.st_size, 0));
        if (size < m_size) // truncated: what is left before the cut is what was read
            intact = std::min(intact, size);
        else if (size == m_size && !sameTime(now.st_mtim, m_stat.st_mtim))
            intact = 0; // rewritten in place
        // A log that grew was appended to: the bytes read are still there.
    }
    const std::uintptr_t fault =
        g_slots[static_cast<std::size_t>(m_slot)].lowestFault.load(std::memory_order_acquire);
    if (fault != UINTPTR_MAX)
        intact = std::min<std::uint64_t>(intact, fault - reinterpret_cast<std::uintptr_t>(m_data));
    if (intact >= m_intact)
        return false;
    zeroFrom(intact);
    m_intact = intact;
    return true;
}

} // namespace torven
