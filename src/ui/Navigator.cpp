// SPDX-License-Identifier: GPL-3.0-or-later

#include "Navigator.h"

#include "Controls.h"
#include "RecordView.h"
#include "UiLook.h"

#include "decode/RecordStore.h"

#include <algorithm>

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

namespace torven::ui {

namespace {
constexpr QRect kCounterRect{520, 472, 65, 19};
constexpr QRect kBarRect{592, 472, 89, 25};
} // namespace

Navigator::Navigator(QWidget *client, const RecordStore &store, RecordView &view, QObject *parent)
    : QObject(parent), m_store(store), m_view(view)
{
    m_counter = addReadOnlyBox(client, QStringLiteral("Text2"), kCounterRect, false);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setFocusPolicy(Qt::NoFocus);
    m_counter->setAccessibleDescription(QStringLiteral("The beacon shown and how many there are"));

    m_bar = new QScrollBar(Qt::Horizontal, client);
    m_bar->setObjectName(QStringLiteral("HScroll1"));
    m_bar->setGeometry(kBarRect);
    // The minimum stays 1: a scroll bar cannot show an empty range, so with no records the
    // range is 1..1 and the recorded maximum (0) alone says there is nothing to show.
    m_bar->setRange(1, 1);
    m_bar->setValue(1);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(1);
    // A dragged thumb moves nothing until it is let go.
    m_bar->setTracking(false);
    // It takes the keyboard focus like the other controls; the window's keys step it from
    // anywhere (KeyboardMap).
    m_bar->setFocusPolicy(Qt::StrongFocus);
    m_bar->setAccessibleName(QStringLiteral("Beacon navigator"));
    describe();
    connect(m_bar, &QScrollBar::valueChanged, this, &Navigator::navigatorChanged);
}

int Navigator::position() const
{
    return m_bar->value();
}

void Navigator::showRecord()
{
    m_view.showRecord(position());
}

void Navigator::navigatorChanged()
{
    m_maximum = m_store.recordCount();
    {
        // A maximum below the position pulls the position down to it; that is part of this run,
        // not a move of its own.
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(1, std::max(1, m_maximum));
    }
    if (m_maximum == 0) {
        // A batch without beacons shows none, not the record an earlier batch left in the slot.
        setCounterText(QString());
        m_view.showNoRecord();
        return;
    }
    const int p = position();
    if (m_maximum == 0)
        describe();
    if (p > m_maximum || p < 1)
        return;
    setCounterText(QStringLiteral("#%1 / %2").arg(p).arg(m_maximum));
    describe();
    showRecord();
    emit recordShown(p);
}

void Navigator::setCounterText(const QString &text)
{
    m_counter->setFont(fittingFont(windowFont(), text, textRoom(m_counter)));
    setBoxText(m_counter, text);
    m_counter->setToolTip(text);
}

void Navigator::describe()
{
    // "#12 / 345" read out is "number 12 slash 345": say it in words.
    const QString where = m_maximum == 0
                              ? QStringLiteral("No beacons")
                              : QStringLiteral("Beacon %1 of %2").arg(position()).arg(m_maximum);
    m_counter->setAccessibleName(where);
    m_bar->setAccessibleDescription(where);
}

void Navigator::moveTo(int slot)
{
    m_bar->setValue(slot);
}

void Navigator::followNewRecords()
{
    // A navigator on the last record steps on to the newest before the one run below, so the
    // record view and the chart's mark are updated once, not for the old record and then again.
    // A thumb the user is dragging is not pulled away from under the mouse.
    const int count = m_store.recordCount();
    if (position() >= m_maximum && position() < count && !m_bar->isSliderDown()) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(1, count);
        m_bar->setValue(count);
    }
    navigatorChanged();
}

} // namespace torven::ui
