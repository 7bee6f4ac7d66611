// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QList>

namespace torven::ui {

// Categories per label and per tick mark: none (automatic labelling) up to 40 rows, above that
// rows / 40 rounded to the nearest integer, a half to the even neighbour.
std::optional<int> labelSpacing(int rows);

// Which rows 1..rows() a chart's record axis shows, without any widget: keys lower()..upper()
// are in view (row r has key r, its bar reaching from r - 0.5 to r + 0.5). A view of every row
// grows with the rows; a zoomed view stays where it was put, as far as the rows reach, and keeps
// at least kMinimumRowsInView rows in view.
class ChartViewport
{
public:
    // Fewer rows than this are never alone in view.
    static constexpr int kMinimumRowsInView = 3;

    // The rows now; the view is fitted to them by the next clamp().
    void setRows(int rows) { m_rows = rows; }
    int rows() const { return m_rows; }

    bool isZoomed() const { return m_zoomed; }
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    // Rows whose key lies in view.
    int firstRowInView() const;
    int lastRowInView() const;
    // The rows drawn: those in view and one beyond each edge, so that bars, lines and columns cut
    // by an edge run on to it.
    std::pair<int, int> drawnRows() const;

    // Keeps the view inside the rows and at least kMinimumRowsInView wide; a view that would
    // reach past both ends shows every row and is no longer zoomed.
    void clamp();
    // Shows keys lower..upper, clamped. False (nothing changed) when upper is not above lower.
    bool setView(double lower, double upper);
    void showAll();
    // The next clamp() shows every row; until then the view stays as it is.
    void forgetZoom() { m_zoomed = false; }
    // Zooms by a factor (below 1: closer), `key` (taken into the view) staying where it is.
    // False when there is nothing to zoom.
    bool zoomAround(double key, double factor);
    // Moves a zoomed view by a share of its width (positive: towards later rows).
    bool panBy(double share);
    // Moves a zoomed view just far enough that the whole bar of `row` is in it. True when it
    // moved.
    bool follow(int row);

    // Where labels and ticks go on the record axis for the rows in view.
    struct Labels
    {
        std::optional<int> spacing; // labelSpacing() of the rows in view
        int step = 1;               // a label every `step` rows, on rows 1, 1 + step ...
        bool upright = false;       // turned upright, as side by side they would touch
        QList<int> rows;            // the rows labelled, in view, left to right
    };
    // `perCategory`: pixels per row; `labelHeight`: a label's height in pixels; `labelWidth`: the
    // width of a row's label in pixels.
    Labels labels(double perCategory, int labelHeight,
                  const std::function<int(int row)> &labelWidth) const;

private:
    int m_rows = 0;
    double m_lower = 0.5;
    double m_upper = 1.5;
    bool m_zoomed = false;
};

} // namespace torven::ui
