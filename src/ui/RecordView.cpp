// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordView.h"

#include "BeaconGrid.h"
#include "Controls.h"
#include "FrameBox.h"
#include "UiLook.h"

#include "decode/BeaconPresentation.h"
#include "decode/RecordStore.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

namespace torven::ui {

namespace {
constexpr QRect kFrameRect{8, 8, 673, 153};
constexpr QRect kCallSignsRect{16, 168, 121, 17};
constexpr QRect kBeaconTextRect{152, 168, 105, 17};
constexpr QRect kObcTimeRect{264, 168, 217, 17};
constexpr QRect kRxCaptionRect{496, 168, 57, 17};
constexpr QRect kRxTimeRect{560, 168, 129, 17};
} // namespace

RecordView::RecordView(QWidget *client, const RecordStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
    m_frame = new FrameBox(client);
    m_frame->setTitle(QStringLiteral("Beacon"));
    m_frame->setObjectName(QStringLiteral("Frame2"));
    m_frame->setGeometry(kFrameRect);
    m_frame->setFont(windowBoldFont());
    setBackground(m_frame, colors::kWindow);
    setTextColor(m_frame, colors::kCaptionGrey);
    buildGrid();
    buildTextLine(client);
}

void RecordView::buildGrid()
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < kParameterCount; ++i) {
        const QPoint cell = grid::cellOrigin(i);

        auto *option = new QRadioButton(m_frame);
        option->setObjectName(arrayName("Option1", i));
        option->setGeometry(grid::kOptionRect.translated(cell));
        // The frame's caption is bold and grey; its children use the window font and colours.
        option->setFont(windowFont());
        setTextColor(option, colors::kBlack);
        setBackground(option, colors::kWindow);
        m_group->addButton(option, i);
        m_options[std::size_t(i)] = option;

        QLineEdit *value =
            addReadOnlyBox(m_frame, arrayName("Text1", i), grid::kValueRect.translated(cell), true);
        value->setFont(windowFont());
        // The box below covers this one's lower 3 pixels (19-pixel boxes on a 16-pixel pitch):
        // centre the text in what stays visible, level with the option's caption.
        value->setTextMargins(0, 0, 0, 3);
        setTextColor(value, colors::kBlack);
        m_values[std::size_t(i)] = value;

        QLabel *unit = addLabel(m_frame, arrayName("Label2", i), grid::kUnitRect.translated(cell));
        unit->setFont(windowFont());
        unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setTextColor(unit, colors::kBlack);
        m_units[std::size_t(i)] = unit;
    }
    connect(m_group, &QButtonGroup::idClicked, this, &RecordView::parameterClicked);
}

void RecordView::buildTextLine(QWidget *client)
{
    m_callSigns = addLabel(client, QStringLiteral("Label1"), kCallSignsRect);
    m_callSigns->setFont(windowBoldFont());
    setTextColor(m_callSigns, colors::kCallSigns);
    m_beaconText = addLabel(client, QStringLiteral("Label7"), kBeaconTextRect);
    m_obcTime = addLabel(client, QStringLiteral("Label4"), kObcTimeRect);
    addLabel(client, QStringLiteral("Label5"), kRxCaptionRect, QStringLiteral("RX Time:"));
    m_rxTime = addLabel(client, QStringLiteral("Label6"), kRxTimeRect);
    m_rxTime->setFont(windowBoldFont());
    // A label's name is its text; what the text is comes with it for a screen reader.
    m_callSigns->setAccessibleDescription(QStringLiteral("Call signs"));
    m_beaconText->setAccessibleDescription(QStringLiteral("Beacon text"));
    m_obcTime->setAccessibleDescription(QStringLiteral("On-board time"));
    m_rxTime->setAccessibleDescription(QStringLiteral("Reception time"));
}

void RecordView::resetParameterView()
{
    for (int i = 0; i < kParameterCount; ++i) {
        const QString caption = BeaconPresentation::caption(i);
        m_options[std::size_t(i)]->setText(caption);
        // Rows without a unit are not written: their labels keep what they hold.
        if (const QString unit = BeaconPresentation::unit(i); !unit.isEmpty())
            m_units[std::size_t(i)]->setText(unit);
        // Without names of their own a value box and an empty unit label would be read by
        // their frame's title, "Beacon".
        QLabel *unit = m_units[std::size_t(i)];
        m_values[std::size_t(i)]->setAccessibleName(caption);
        unit->setAccessibleName(unit->text().isEmpty() ? QStringLiteral("No unit") : unit->text());
        unit->setAccessibleDescription(QStringLiteral("Unit of ") + caption);
    }
}

void RecordView::clearValueBoxes()
{
    m_shown = 0;
    for (QLineEdit *box : m_values) {
        box->clear();
        box->setAccessibleDescription(QString());
    }
}

void RecordView::showValue(int index, const QString &text)
{
    QLineEdit *box = m_values[std::size_t(index)];
    // A value too wide for the box (the UNIX time always is) shows whole in the narrower or
    // smaller form the counter uses, and as the tooltip.
    const bool cut = QFontMetrics(windowFont()).horizontalAdvance(text) > textRoom(box);
    // Set only when it changes: a new font relays out the box, and stepping runs through here.
    if (const QFont font = cut ? fittingFont(windowFont(), text, textRoom(box)) : windowFont();
        box->font() != font)
        box->setFont(font);
    setBoxText(box, text);
    if (index != kModeParameter)
        box->setToolTip(cut || index == kUnixTimeParameter ? text : QString());
    // A screen reader hears of the values that changed, not of all 22 at each step.
    const QString unit = m_units[std::size_t(index)]->text();
    const QString description =
        unit.isEmpty() || text.isEmpty() ? text : text + QLatin1Char(' ') + unit;
    if (box->accessibleDescription() != description)
        box->setAccessibleDescription(description);
}

void RecordView::showRecord(int slot)
{
    if (slot < 1 || slot > m_store.recordCount())
        return;
    if (m_beforeReading)
        m_beforeReading();
    if (m_store.isLost(slot)) {
        showNoRecord();
        m_shown = slot;
        emit lostRecordShown(slot);
        return;
    }
    m_shown = slot;
    const BeaconTexts texts = BeaconPresentation().texts(m_store.record(slot));
    for (int i = 0; i < kParameterCount; ++i)
        showValue(i, texts.values[std::size_t(i)]);
    m_callSigns->setText(texts.callSigns);
    m_obcTime->setText(texts.obcTime);
    m_rxTime->setText(texts.rxTime);
    m_beaconText->setText(texts.beaconText);
}

void RecordView::showNoRecord()
{
    m_shown = 0;
    for (QLineEdit *box : m_values) {
        box->clear();
        box->setToolTip(QString());
    }
    for (QLabel *label : {m_callSigns, m_obcTime, m_rxTime, m_beaconText})
        label->clear();
}

void RecordView::highlightValueBox(int index)
{
    for (int i = 0; i < kParameterCount; ++i)
        setFieldBackground(m_values[std::size_t(i)],
                           i == index ? colors::kSelectedValue : colors::kOtherValue);
}

void RecordView::markOption(int index)
{
    if (index >= 0 && index < kParameterCount)
        m_options[std::size_t(index)]->setChecked(true);
}

} // namespace torven::ui
