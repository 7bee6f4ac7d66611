// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProxyStyle>

namespace torven::ui {

// Fusion with the metrics of the classic fixed layout: 13-pixel option and check indicators
// close to their captions, and flat one-pixel text box borders that stack cleanly where the
// grid's 19-pixel boxes overlap on a 16-pixel line pitch.
class WindowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    WindowStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace torven::ui
