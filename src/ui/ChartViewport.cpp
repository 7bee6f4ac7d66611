// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChartViewport.h"

#include <algorithm>
#include <cmath>

namespace torven::ui {

std::optional<int> labelSpacing(int rows)
{
    if (rows <= 40)
        return std::nullopt;
    // Rounding to nearest with ties to even. For example, 90 rows give 2 (rest 10), 100 rows give
    // 2 (tie, even whole), 140 rows give 4 (tie, odd whole 3).
    const int whole = rows / 40;
    const int rest = rows % 40;
    if (rest * 2 > 40 || (rest * 2 == 40 && whole % 2 == 1))
        return whole + 1;
    return whole;
}

int ChartViewport::firstRowInView() const
{
    // A row is in view only when its key is, so lower 2.3 makes row 3 the first.
    return std::max(1, static_cast<int>(std::ceil(m_lower)));
}

int ChartViewport::lastRowInView() const
{
    return std::min(m_rows, static_cast<int>(std::floor(m_upper)));
}

std::pair<int, int> ChartViewport::drawnRows() const
{
    // Rounding outward here, so lower 2.3 draws row 2 as well, cut by the edge.
    return {std::max(1, static_cast<int>(std::floor(m_lower))),
            std::min(m_rows, static_cast<int>(std::ceil(m_upper)))};
}

void ChartViewport::clamp()
{
    // The full view keeps half a row of margin around rows 1..rows. With no rows it is keys
    // 0.5..1.5.
    const double fullLower = 0.5;
    const double fullUpper = std::max(1, m_rows) + 0.5;
    // With fewer rows than the minimum, the minimum becomes the row count. For example, 2 rows
    // give a minimum span of 2, which equals the full width, so the view is unzoomed.
    const double minSpan = std::min<double>(kMinimumRowsInView, std::max(1, m_rows));
    const double span = std::max(m_upper - m_lower, minSpan);
    if (!m_zoomed || span >= fullUpper - fullLower) {
        m_zoomed = false;
        m_lower = fullLower;
        m_upper = fullUpper;
        return;
    }
    // The view is shifted rather than shrunk: the span is kept and the lower edge moved so that
    // the upper edge stays within the rows.
    m_lower = std::clamp(m_lower, fullLower, fullUpper - span);
    m_upper = m_lower + span;
}

bool ChartViewport::setView(double lower, double upper)
{
    if (!(upper > lower)) // also catches NaN
        return false;
    m_lower = lower;
    m_upper = upper;
    m_zoomed = true;
    clamp();
    return true;
}

void ChartViewport::showAll()
{
    m_zoomed = false;
    clamp();
}

bool ChartViewport::zoomAround(double key, double factor)
{
    if (m_rows == 0 || !(factor > 0))
        return false;
    // Example: view 0.5..100.5, key 50.5 and factor 0.8 give a span of 80 and lower 50.5 - 50 ×
    // 0.8 = 10.5, so the new view is 10.5..90.5.
    key = std::clamp(key, m_lower, m_upper);
    const double span = (m_upper - m_lower) * factor;
    const double lower = key - (key - m_lower) * factor;
    return setView(lower, lower + span);
}

bool ChartViewport::panBy(double share)
{
    // An unzoomed view already shows every row, so there is nothing to pan.
    if (!m_zoomed)
        return false;
    const double shift = share * (m_upper - m_lower);
    return setView(m_lower + shift, m_upper + shift);
}

bool ChartViewport::follow(int row)
{
    if (!m_zoomed || row < 1 || row > m_rows)
        return false;
    const double span = m_upper - m_lower;
    // The view moves only as far as needed, bringing the bar's near edge onto the view's edge.
    if (row - 0.5 < m_lower)
        return setView(row - 0.5, row - 0.5 + span);
    if (row + 0.5 > m_upper)
        return setView(row + 0.5 - span, row + 0.5);
    return false;
}

ChartViewport::Labels ChartViewport::labels(double perCategory, int labelHeight,
                                            const std::function<int(int row)> &labelWidth) const
{
    const int first = firstRowInView();
    const int last = lastRowInView();
    Labels labels;
    labels.spacing = labelSpacing(std::max(0, last - first + 1));
    // Labels sit on rows 1, 1 + step, 1 + 2 step ...: panning moves them along with their rows.
    auto firstLabelled = [&](int step) { return first + ((1 - first) % step + step) % step; };
    auto widest = [&](int step) {
        int w = 0;
        for (int r = firstLabelled(step); r <= last; r += step)
            w = std::max(w, labelWidth(r));
        return w;
    };
    if (labels.spacing) {
        labels.step = std::max(1, *labels.spacing);
        // The 8 pixels are a gap kept between neighbouring labels.
        labels.upright = widest(labels.step) + 8 > labels.step * perCategory;
    } else if (widest(1) + 8 > perCategory) {
        // Automatic: every category, turned upright when they do not fit side by side, and
        // thinned out only where even upright labels would touch.
        labels.upright = true;
        // Upright labels need their height plus 2 pixels per label. For example, height 14 at 5
        // pixels per row gives a step of ceil(16 / 5) = 4.
        labels.step = std::max(1, static_cast<int>(std::ceil((labelHeight + 2) / perCategory)));
    }
    for (int r = firstLabelled(labels.step); r <= last; r += labels.step)
        labels.rows.append(r);
    return labels;
}

} // namespace torven::ui
