// SPDX-License-Identifier: GPL-3.0-or-later

#include "ValueSummary.h"

namespace torven {

// Only the array of this parameter's width gets room; the other two stay empty.
void ValueSummary::Buckets::reserveMore(std::size_t n)
{
    switch (m_reading) {
    case FieldReading::U8:
        m_bytes.reserveMore(n);
        return;
    case FieldReading::U16LE:
        m_words.reserveMore(n);
        return;
    case FieldReading::U32LE:
        break;
    }
    m_wide.reserveMore(n);
}

void ValueSummary::Buckets::push_back(MinMax mm)
{
    switch (m_reading) {
    case FieldReading::U8:
        // Low in the low byte, high above it: low 3, high 200 gives 0xC803.
        m_bytes.push_back(static_cast<std::uint16_t>(mm.low | mm.high << 8));
        return;
    case FieldReading::U16LE:
        m_words.push_back(mm.low | mm.high << 16);
        return;
    case FieldReading::U32LE:
        break;
    }
    m_wide.push_back(mm);
}

void ValueSummary::Buckets::clear()
{
    m_bytes.clear();
    m_words.clear();
    m_wide.clear();
}

std::size_t ValueSummary::Buckets::memoryUsed() const
{
    return m_bytes.memoryUsed() + m_words.memoryUsed() + m_wide.memoryUsed();
}

// Walks up while one more record or bucket would fill a level's open bucket, adding a level at the
// top when needed, so closeBuckets() finds a level above and room in every array it pushes to.
void ValueSummary::prepareLevels()
{
    // The levels this record completes a bucket of, each needing room for it, and the level
    // above each, which takes it in.
    for (std::size_t level = 0;; ++level) {
        if (level == m_levels.size()) {
            auto fresh = std::make_unique<Level>();
            fresh->clearOpen();
            for (std::size_t p = 0; p < kParameterCount; ++p)
                fresh->buckets[p].setWidth(kParameterTable[p].reading);
            // Room first, so the push_back cannot fail; if reserve throws, the new level is freed
            // and m_levels is unchanged.
            m_levels.reserve(m_levels.size() + 1);
            m_levels.push_back(std::move(fresh));
        }
        Level &l = *m_levels[level];
        // With kFan 64: openCount 62 stops here; 63 means the next record closes this bucket, so
        // the level above must be ready too.
        if (l.openCount + 1 < kFan)
            return;
        for (Buckets &b : l.buckets)
            b.reserveMore(1);
    }
}

void ValueSummary::closeBuckets()
{
    // Stops at the first level whose open bucket is not full.
    for (std::size_t level = 0; m_levels[level]->openCount == kFan; ++level) {
        Level &l = *m_levels[level];
        Level &above = *m_levels[level + 1];
        for (std::size_t p = 0; p < kParameterCount; ++p) {
            l.buckets[p].push_back(MinMax{l.openLow[p], l.openHigh[p]});
            above.openLow[p] = std::min(above.openLow[p], l.openLow[p]);
            above.openHigh[p] = std::max(above.openHigh[p], l.openHigh[p]);
        }
        l.clearOpen();
        ++above.openCount;
    }
}

// Keeps the levels and each parameter's width; only counts and contents go.
void ValueSummary::clear()
{
    m_count = 0;
    for (const std::unique_ptr<Level> &l : m_levels) {
        for (Buckets &b : l->buckets)
            b.clear();
        l->clearOpen();
    }
}

std::size_t ValueSummary::memoryUsed() const
{
    std::size_t bytes = 0;
    for (const std::unique_ptr<Level> &l : m_levels) {
        for (const Buckets &b : l->buckets)
            bytes += b.memoryUsed();
    }
    return bytes;
}

} // namespace torven
