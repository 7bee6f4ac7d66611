// SPDX-License-Identifier: GPL-3.0-or-later

#include "KeyboardMap.h"

#include "BeaconGrid.h"
#include "Navigator.h"
#include "RecordView.h"
#include "TrendChart.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace torven::ui {

namespace {

// Down a column of the grid, then the next column from its top.
std::array<int, kParameterCount> columnOrder()
{
    std::array<int, kParameterCount> order{};
    std::size_t n = 0;
    for (std::size_t cell = 0; cell < grid::kCellLefts.size(); ++cell)
        for (const auto &line : grid::kLines)
            if (line[cell] != grid::kEmpty)
                order[n++] = line[cell];
    return order;
}

} // namespace

KeyboardMap::KeyboardMap(QWidget *window, Navigator &navigator, RecordView &view, QObject *parent)
    : QObject(parent), m_window(window), m_menuBar(window->findChild<QMenuBar *>()),
      m_navigator(navigator), m_view(view)
{
    arrangeFocus();
    // Ahead of every widget of the window: an option button or the navigator with the focus
    // would otherwise take the arrows for itself.
    qApp->installEventFilter(this);
}

const std::array<int, kParameterCount> &KeyboardMap::parameterOrder()
{
    static const std::array<int, kParameterCount> order = columnOrder();
    return order;
}

void KeyboardMap::arrangeFocus()
{
    for (QLineEdit *box : m_window->findChildren<QLineEdit *>())
        if (box->focusPolicy() != Qt::NoFocus)
            box->setFocusPolicy(Qt::ClickFocus);

    // The option group is one tab stop, at the chosen parameter; before any is chosen, at the
    // first. Qt moves the stop along as the choice changes.
    QList<QWidget *> chain;
    for (std::size_t line = 0; line < grid::kLines.size(); ++line)
        for (int index : grid::kLines[line])
            if (index != grid::kEmpty)
                chain << m_view.option(index);
    for (QWidget *option : chain)
        if (option != chain.first())
            option->setFocusPolicy(Qt::ClickFocus);
    for (int i = 0; i < kParameterCount; ++i) {
        QRadioButton *option = m_view.option(i);
        connect(option, &QRadioButton::toggled, this, [this, option](bool on) {
            if (on)
                makeGroupTabStop(option);
        });
    }
    chain << m_navigator.scrollBar();
    if (auto *chart = m_window->findChild<TrendChart *>(QStringLiteral("MSChart1")))
        chain << chart;
    if (auto *bars = m_window->findChild<QCheckBox *>(QStringLiteral("Check1")))
        chain << bars;
    if (auto *shot = m_window->findChild<QPushButton *>(QStringLiteral("Command1")))
        chain << shot;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void KeyboardMap::makeGroupTabStop(QRadioButton *stop)
{
    for (int i = 0; i < kParameterCount; ++i) {
        QRadioButton *option = m_view.option(i);
        option->setFocusPolicy(option == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool KeyboardMap::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (auto *menu = qobject_cast<QMenu *>(watched)) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_menuBar &&
            m_menuBar->actions().contains(menu->menuAction()))
            leaveMenuBarAfterEscape();
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    // The menu bar in keyboard use moves along its menus; a key it passes on is still its own.
    if (qobject_cast<QMenuBar *>(widget) || qobject_cast<QMenuBar *>(QApplication::focusWidget()))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // With Shift, Ctrl or Alt the key means something else (a shortcut, a selection).
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // The chart with the focus moves its view along with Left and Right.
    if (qobject_cast<TrendChart *>(widget) &&
        (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right))
        return false;
    return handleKey(key->key());
}

void KeyboardMap::leaveMenuBarAfterEscape()
{
    // Escape out of a menu of the bar leaves the bar in keyboard use with the menu's title lit,
    // holding the arrow keys until a second Escape. Once the menu is closed the bar is left as that
    // second Escape would leave it: the focus goes back where it was, and the arrows step the
    // beacons again at once.
    QTimer::singleShot(0, m_menuBar, [bar = m_menuBar] {
        if (QApplication::activePopupWidget() || QApplication::focusWidget() != bar)
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &escape);
        // Nothing had the focus before the menus: none has it now.
        if (QApplication::focusWidget() == bar)
            bar->clearFocus();
    });
}

bool KeyboardMap::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        stepBeacons(-1);
        return true;
    case Qt::Key_Right:
        stepBeacons(1);
        return true;
    case Qt::Key_PageUp:
        stepBeacons(-kPageStep);
        return true;
    case Qt::Key_PageDown:
        stepBeacons(kPageStep);
        return true;
    case Qt::Key_Home:
        firstBeacon();
        return true;
    case Qt::Key_End:
        lastBeacon();
        return true;
    case Qt::Key_Up:
        stepParameter(-1);
        return true;
    case Qt::Key_Down:
        stepParameter(1);
        return true;
    default:
        return false;
    }
}

void KeyboardMap::stepBeacons(int delta)
{
    const int last = m_navigator.maximum();
    if (last < 1)
        return;
    // From a position the navigator cannot show (beyond a smaller batch) the step starts at the
    // nearest beacon there is.
    const int from = std::clamp(m_navigator.position(), 1, last);
    m_navigator.moveTo(std::clamp(from + delta, 1, last));
}

void KeyboardMap::firstBeacon()
{
    if (m_navigator.maximum() >= 1)
        m_navigator.moveTo(1);
}

void KeyboardMap::lastBeacon()
{
    if (m_navigator.maximum() >= 1)
        m_navigator.moveTo(m_navigator.maximum());
}

void KeyboardMap::stepParameter(int delta)
{
    const auto &order = parameterOrder();
    int at = -1;
    for (int i = 0; i < kParameterCount; ++i)
        if (m_view.option(order[std::size_t(i)])->isChecked())
            at = i;
    // Nothing chosen yet: Down takes the first, Up the last.
    const int to = at < 0 ? (delta > 0 ? 0 : kParameterCount - 1)
                          : std::clamp(at + delta, 0, kParameterCount - 1);
    if (to == at)
        return;
    QRadioButton *option = m_view.option(order[std::size_t(to)]);
    const bool focusInGroup = qobject_cast<QRadioButton *>(QApplication::focusWidget()) &&
                              QApplication::focusWidget()->window() == m_window;
    // As a click would: the option checked, the parameter charted.
    option->click();
    if (focusInGroup)
        option->setFocus(Qt::TabFocusReason);
}

} // namespace torven::ui
