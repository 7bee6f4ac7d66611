// SPDX-License-Identifier: GPL-3.0-or-later

#include "Maidenhead.h"

#include <algorithm>
#include <cmath>

namespace torven::forward::maidenhead {

namespace {

// Each pair splits the square above it: fields of 20 x 10 degrees (A..R), squares (0..9),
// subsquares (a..x), extended squares (0..9). Sizes in degrees of longitude; latitude is half.
struct PairKind
{
    char first; // 'A', '0' or 'a'
    int count;
};
constexpr PairKind kPairs[] = {{'A', 18}, {'0', 10}, {'A', 24}, {'0', 10}};

int pairIndex(QChar c, const PairKind &kind)
{
    const char16_t u = c.toUpper().unicode();
    const int i = static_cast<int>(u) - kind.first;
    return i >= 0 && i < kind.count ? i : -1;
}

} // namespace

std::optional<GeoPosition> toPosition(QStringView locator)
{
    const qsizetype n = locator.size();
    if (n < 2 || n > 8 || n % 2 != 0)
        return std::nullopt;
    double lon = -180, lat = -90;
    double lonSize = 360, latSize = 180;
    for (qsizetype p = 0; p < n / 2; ++p) {
        const PairKind &kind = kPairs[p];
        const int x = pairIndex(locator[2 * p], kind);
        const int y = pairIndex(locator[2 * p + 1], kind);
        if (x < 0 || y < 0)
            return std::nullopt;
        lonSize /= kind.count;
        latSize /= kind.count;
        lon += x * lonSize;
        lat += y * latSize;
    }
    return GeoPosition{lat + latSize / 2, lon + lonSize / 2};
}

QString fromPosition(const GeoPosition &position)
{
    // The north pole and the date line belong to the last square, not to one beyond the grid.
    double lon = std::clamp(position.longitude + 180, 0.0, 359.999999);
    double lat = std::clamp(position.latitude + 90, 0.0, 179.999999);
    QString out;
    double lonSize = 360, latSize = 180;
    for (int p = 0; p < 3; ++p) {
        const PairKind &kind = kPairs[p];
        lonSize /= kind.count;
        latSize /= kind.count;
        const int x = std::min(static_cast<int>(std::floor(lon / lonSize)), kind.count - 1);
        const int y = std::min(static_cast<int>(std::floor(lat / latSize)), kind.count - 1);
        lon -= x * lonSize;
        lat -= y * latSize;
        const char base = p == 2 ? 'a' : kind.first;
        out += QChar(base + x);
        out += QChar(base + y);
    }
    return out;
}

} // namespace torven::forward::maidenhead
