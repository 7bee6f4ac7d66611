// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconFormat.h"

#include <array>
#include <functional>

#include <QObject>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace torven {
class RecordStore;
}

namespace torven::ui {

// The "Beacon" frame with its grid of 22 parameters (option button, value box, unit label) and
// the line of record texts below it. Shows one record of the store.
class RecordView : public QObject
{
    Q_OBJECT

public:
    RecordView(QWidget *client, const RecordStore &store, QObject *parent = nullptr);

    QGroupBox *frame() const { return m_frame; }
    QRadioButton *option(int index) const { return m_options.at(std::size_t(index)); }
    QLineEdit *valueBox(int index) const { return m_values.at(std::size_t(index)); }
    QLabel *unitLabel(int index) const { return m_units.at(std::size_t(index)); }
    QLabel *obcTimeLabel() const { return m_obcTime; }

    // Captions and units from the parameter table.
    void resetParameterView();
    void clearValueBoxes();
    // The record of a slot; a slot that holds no record of the batch (beyond the record count)
    // leaves the view as it is, so a slot of an earlier batch never shows as one of this. A
    // record lost with its log's bytes shows as no record (lostRecordShown()).
    void showRecord(int slot);
    // Runs before a record is read, so a log changed on disk is noticed before its bytes are.
    void setBeforeReading(std::function<void()> check) { m_beforeReading = std::move(check); }
    // No record to show: the value boxes and the record texts empty.
    void showNoRecord();
    // The slot whose record the value boxes show (empty for a lost record); 0 when there is
    // none.
    int shownSlot() const { return m_shown; }
    // The selected parameter's value box light yellow, every other one white.
    void highlightValueBox(int index);
    // Checks an option button without it counting as a click.
    void markOption(int index);

signals:
    // The user clicked Option1(index) (it is already checked).
    void parameterClicked(int index);
    // The slot's record can no longer be read: the boxes are empty.
    void lostRecordShown(int slot);

private:
    void buildGrid();
    void buildTextLine(QWidget *client);
    // A value box's text, font, tooltip and accessible description (the value with its unit).
    void showValue(int index, const QString &text);

    const RecordStore &m_store;
    std::function<void()> m_beforeReading;
    int m_shown = 0;
    QGroupBox *m_frame = nullptr;
    QButtonGroup *m_group = nullptr;
    std::array<QRadioButton *, kParameterCount> m_options{};
    std::array<QLineEdit *, kParameterCount> m_values{};
    std::array<QLabel *, kParameterCount> m_units{};
    QLabel *m_callSigns = nullptr;  // Label1
    QLabel *m_beaconText = nullptr; // Label7
    QLabel *m_obcTime = nullptr;    // Label4
    QLabel *m_rxTime = nullptr;     // Label6
};

} // namespace torven::ui
