// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowStyle.h"

#include "UiLook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace torven::ui {

namespace {
// The border of a text box without focus, and below it the blue-grey one drawn while the box has
// the keyboard focus.
constexpr QColor kBoxBorder{160, 160, 160};
constexpr QColor kBoxBorderFocus{100, 130, 180};
} // namespace

// Fusion draws everything not overridden here, and QProxyStyle owns that base style. The
// application-wide filter is installed only if an application object already exists; without one,
// Alt is never tracked.
WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    if (qApp)
        qApp->installEventFilter(this);
}

int WindowStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    // Open menus always underline. Elsewhere, the menu bar included, underlines show only while
    // Alt is held.
    if (hint == SH_UnderlineShortcut)
        return qobject_cast<const QMenu *>(widget) || m_altHeld ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool WindowStyle::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeated Alt events are ignored, so holding the key does not toggle the state back
        // and forth.
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat())
            setAltHeld(event->type() == QEvent::KeyPress);
        break;
    }
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
        // Alt+Tab: the release goes to another program.
        setAltHeld(false);
        break;
    default:
        break;
    }
    // This filter only watches; the event goes on to the base class's filter.
    return QProxyStyle::eventFilter(watched, event);
}

void WindowStyle::setAltHeld(bool held)
{
    // An unchanged state returns early, so repeated events cause no repaint.
    if (m_altHeld == held)
        return;
    m_altHeld = held;
    // The menu bars are repainted so their captions pick up the new underline hint, in every
    // top-level window.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QMenuBar *bar : top->findChildren<QMenuBar *>())
            bar->update();
}

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                             const QWidget *widget) const
{
    switch (metric) {
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // Radio and check indicators get the same 13-pixel square.
        return 13;
    case PM_RadioButtonLabelSpacing:
    case PM_CheckBoxLabelSpacing:
        return 4;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void WindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                QPainter *painter, const QWidget *widget) const
{
    if (element == PE_PanelLineEdit) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // The Base brush fills the whole box first, so a colour from setFieldBackground() shows.
        // The border goes on top only when the option asks for a frame (lineWidth > 0).
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        if (frame && frame->lineWidth > 0)
            drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        return;
    }
    if (element == PE_FrameLineEdit) {
        painter->save();
        const bool focus = option->state & State_HasFocus;
        painter->setPen(focus ? kBoxBorderFocus : kBoxBorder);
        painter->setBrush(Qt::NoBrush);
        // The rect shrinks by one pixel so the one-pixel border stays inside it.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void WindowStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     QPainter *painter, const QWidget *widget) const
{
    // Fusion draws the control first, so the focus mark lies on top of it.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // Fusion draws no focus on a scroll bar: the keyboard user would not see where the arrows go.
    if (control != CC_ScrollBar || !(option->state & State_HasFocus))
        return;
    const QRect thumb =
        subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
    // A thumb 4 px or less across collapses to an invalid rect and gets no mark.
    if (thumb.isValid())
        drawFocusMark(painter, thumb);
}

} // namespace torven::ui
