// SPDX-License-Identifier: GPL-3.0-or-later

#include "ValueSummary.h"

namespace torven {

namespace {
ValueSummary::MinMax noneYet()
{
    return ValueSummary::MinMax::none();
}
} // namespace

void ValueSummary::prepareAdd()
{
    // The levels this record completes a bucket of, each needing room for it, and the level
    // above each, which takes it in.
    for (std::size_t level = 0;; ++level) {
        if (level == m_levels.size()) {
            auto fresh = std::make_unique<Level>();
            fresh->open.fill(noneYet());
            m_levels.reserve(m_levels.size() + 1);
            m_levels.push_back(std::move(fresh));
        }
        Level &l = *m_levels[level];
        if (l.openCount + 1 < kFan)
            return;
        for (ChunkedArray<MinMax> &b : l.buckets)
            b.reserveMore(1);
    }
}

void ValueSummary::add(const Fields &raw)
{
    prepareAdd();
    ++m_count;
    Level *l = m_levels[0].get();
    for (std::size_t p = 0; p < raw.size(); ++p)
        l->open[p].add(raw[p]);
    // A full bucket moves into its level and into the open bucket of the level above.
    for (std::size_t level = 0; ++l->openCount == kFan; l = m_levels[++level].get()) {
        Level &above = *m_levels[level + 1];
        for (std::size_t p = 0; p < raw.size(); ++p) {
            l->buckets[p].push_back(l->open[p]);
            above.open[p].add(l->open[p]);
            l->open[p] = noneYet();
        }
        l->openCount = 0;
    }
}

void ValueSummary::clear()
{
    m_count = 0;
    for (const std::unique_ptr<Level> &l : m_levels) {
        for (ChunkedArray<MinMax> &b : l->buckets)
            b.clear();
        l->open.fill(noneYet());
        l->openCount = 0;
    }
}

std::size_t ValueSummary::memoryUsed() const
{
    std::size_t bytes = 0;
    for (const std::unique_ptr<Level> &l : m_levels) {
        for (const ChunkedArray<MinMax> &b : l->buckets)
            bytes += b.memoryUsed();
    }
    return bytes;
}

} // namespace torven
