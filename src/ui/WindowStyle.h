// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProxyStyle>

namespace torven::ui {

// Fusion with the metrics of the classic fixed layout: 13-pixel option and check indicators
// close to their captions, and flat one-pixel text box borders that stack cleanly where the
// grid's 19-pixel boxes overlap on a 16-pixel line pitch. The menu bar's captions show their
// mnemonic underline only while Alt is held, so at rest they read exactly as written; open menus
// always show theirs. A scroll bar with the keyboard focus (the navigator) marks its thumb.
class WindowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    WindowStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    bool mnemonicsShown() const { return m_altHeld; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setAltHeld(bool held);

    bool m_altHeld = false;
};

} // namespace torven::ui
