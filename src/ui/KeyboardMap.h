// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>

#include <QObject>

#include "decode/BeaconFormat.h"

class QMenuBar;
class QRadioButton;
class QWidget;

namespace torven::ui {

class Navigator;
class RecordView;

// The window's keys, the same wherever the focus is in it: Left and Right step to the previous
// and next beacon, Page Up and Page Down ten beacons, Home and End the first and last; Up and
// Down move to the parameter above and below (down a column of the grid, then on to the top of
// the next). A scroll bar and a group of option buttons would otherwise each read all four arrows
// their own way. The menu bar keeps its arrows while it is being worked with the keyboard; Escape
// out of one of its menus leaves it. The trend chart, when it has the focus, keeps Left and
// Right for moving its view.
//
// It also sets the tab order: parameters (one stop: the chosen one), navigator, the chart, its
// "B" box, "S". Value boxes and the status line take the focus on a click only, for copying a text.
class KeyboardMap : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageStep = 10;

    KeyboardMap(QWidget *window, Navigator &navigator, RecordView &view, QObject *parent = nullptr);

    // Parameter indices in the order Up and Down walk them.
    static const std::array<int, kParameterCount> &parameterOrder();

    // The steps the keys take, for the menu's and the tests' use.
    void stepBeacons(int delta);
    void firstBeacon();
    void lastBeacon();
    void stepParameter(int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrangeFocus();
    // Tab enters the option group at the chosen parameter.
    void makeGroupTabStop(QRadioButton *stop);
    bool handleKey(int key);
    void leaveMenuBarAfterEscape();

    QWidget *m_window;
    QMenuBar *m_menuBar;
    Navigator &m_navigator;
    RecordView &m_view;
};

} // namespace torven::ui
