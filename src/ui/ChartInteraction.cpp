// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChartInteraction.h"

#include "ChartViewport.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

namespace torven::ui {

ChartInteraction::ChartInteraction(QWidget *widget, ZoomableChart &chart)
    : QObject(widget), m_widget(widget), m_chart(chart)
{
    // The filter sees the widget's events before the widget does. Returning true from it keeps an
    // event from the widget.
    widget->installEventFilter(this);
}

bool ChartInteraction::eventFilter(QObject *watched, QEvent *event)
{
    // Events of any other object pass through untouched.
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePress(event);
    case QEvent::MouseMove:
        return mouseMove(event);
    case QEvent::MouseButtonRelease:
        return mouseRelease(event);
    case QEvent::MouseButtonDblClick:
        // A double click is consumed whatever the button, but only the left button shows every
        // row.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_chart.showAll();
        event->accept();
        return true;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // angleDelta counts 120 per usual notch, so fine-grained wheels give fractional notches.
        // Two notches away give a factor of 0.8^2 = 0.64 (closer); negative notches give the
        // inverse.
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches != 0)
            m_chart.zoomAt(wheel->position().x(), std::pow(kZoomPerNotch, notches));
        wheel->accept();
        return true;
    }
    case QEvent::KeyPress:
        return key(event);
    case QEvent::ToolTip:
        return toolTip(event);
    default:
        return false;
    }
}

bool ChartInteraction::mousePress(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Only a left press can become a drag or a click. Other buttons still reset the state and are
    // consumed.
    m_pressed = mouse->button() == Qt::LeftButton;
    m_dragging = false;
    m_pressPos = mouse->position();
    // The view's lower key is kept from the press, so each move computes its shift from the press
    // and not from the previous move.
    m_pressLower = m_chart.viewport().lower();
    m_pressedRow = m_pressed ? m_chart.rowAt(mouse->position()) : 0;
    mouse->accept();
    return true;
}

bool ChartInteraction::mouseMove(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    mouse->accept();
    if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
        return true;
    // Moves shorter than the platform's drag distance leave the press a possible click.
    if (!m_dragging &&
        (mouse->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return true;
    // Once dragging starts, the release is no longer a click, even when an unzoomed view never
    // pans.
    m_dragging = true;
    const ChartViewport &view = m_chart.viewport();
    if (!view.isZoomed())
        return true;
    // The view follows the pointer from where the press found it.
    const double span = view.upper() - view.lower();
    // Pixels become keys at span / plot width. Dragging left gives a positive shift, towards later
    // rows. For example, 20 keys over 400 px dragged 40 px left shift the view by 2 keys. The
    // max(1, …) guards against a zero-width plot.
    const double shift =
        (m_pressPos.x() - mouse->position().x()) / std::max(1, m_chart.plotRect().width()) * span;
    m_chart.setView(m_pressLower + shift, m_pressLower + shift + span);
    return true;
}

bool ChartInteraction::mouseRelease(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The row is copied first, because the state is cleared before the signal is emitted.
    const int pressed = m_pressedRow;
    const bool click = m_pressed && !m_dragging;
    m_pressedRow = 0;
    m_pressed = false;
    m_dragging = false;
    mouse->accept();
    // A click reports a row only when released over the same row it was pressed on. A press away
    // from any row stored 0.
    if (click && mouse->button() == Qt::LeftButton && pressed != 0 &&
        m_chart.rowAt(mouse->position()) == pressed)
        emit rowClicked(pressed);
    return true;
}

void ChartInteraction::zoomByKey(double factor)
{
    // Around the marked row where it is in view, so that it stays in view; else the middle.
    const ChartViewport &view = m_chart.viewport();
    const int marked = m_chart.markedRow();
    // A marked row of 0 never counts as in view, because the first row in view is at least 1.
    const double x = marked >= view.firstRowInView() && marked <= view.lastRowInView()
                         ? m_chart.keyPixel(marked)
                         : m_chart.plotRect().center().x();
    m_chart.zoomAt(x, factor);
}

bool ChartInteraction::key(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on many layouts
        zoomByKey(kZoomPerNotch);
        break;
    case Qt::Key_Minus:
        // 1 / 0.8 = 1.25, which undoes one + step.
        zoomByKey(1 / kZoomPerNotch);
        break;
    case Qt::Key_0:
        m_chart.showAll();
        break;
    case Qt::Key_Left:
        // panBy takes pixels, here a tenth of the plot's width.
        m_chart.panBy(-kPanPerKey * m_chart.plotRect().width());
        break;
    case Qt::Key_Right:
        m_chart.panBy(kPanPerKey * m_chart.plotRect().width());
        break;
    default:
        // Unhandled keys return false, so the widget still receives them.
        return false;
    }
    key->accept();
    return true;
}

bool ChartInteraction::toolTip(QEvent *event)
{
    auto *help = static_cast<QHelpEvent *>(event);
    const int row = m_chart.rowAt(help->pos());
    // With no row under the pointer, or no text for it, returning false lets the widget show its
    // own tooltip.
    if (row == 0)
        return false;
    const std::optional<QString> text = m_chart.rowToolTip(row);
    if (!text)
        return false;
    QToolTip::showText(help->globalPos(), *text, m_widget);
    return true;
}

} // namespace torven::ui
