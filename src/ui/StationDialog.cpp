// SPDX-License-Identifier: GPL-3.0-or-later

#include "StationDialog.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace torven::ui {

namespace {

// Parses a field as degrees, ignoring surrounding whitespace. It gives nothing for text that is
// not a number, is not finite, or lies beyond ±limit; with limit 90, "90" gives 90 and "-90.5"
// gives nothing.
std::optional<double> degrees(const QLineEdit *edit, double limit)
{
    bool ok = false;
    const double d = edit->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) && std::fabs(d) <= limit ? std::optional<double>(d)
                                                           : std::nullopt;
}

} // namespace

StationDialog::StationDialog(const forward::Station &station, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StationDialog"));
    setWindowTitle(QStringLiteral("Station"));

    m_callsign = new QLineEdit(station.callsign, this);
    m_callsign->setObjectName(QStringLiteral("callsign"));
    m_latitude = new QLineEdit(this);
    m_latitude->setObjectName(QStringLiteral("latitude"));
    m_latitude->setPlaceholderText(QStringLiteral("48.1530 (north positive)"));
    m_longitude = new QLineEdit(this);
    m_longitude->setObjectName(QStringLiteral("longitude"));
    m_longitude->setPlaceholderText(QStringLiteral("11.5860 (east positive)"));
    m_locator = new QLineEdit(this);
    m_locator->setObjectName(QStringLiteral("locator"));
    m_locator->setPlaceholderText(QStringLiteral("JN58td"));
    m_locator->setMaxLength(8);
    // The field is empty when the station has no NORAD number, so the placeholder shows.
    m_norad = new QLineEdit(station.noradId ? QString::number(*station.noradId) : QString(), this);
    m_norad->setObjectName(QStringLiteral("norad"));
    // Only whole numbers from 1 to 999999999 can be typed; station() still checks that the value
    // is positive.
    m_norad->setValidator(new QIntValidator(1, 999999999, m_norad));
    m_norad->setPlaceholderText(QStringLiteral("needed before anything is sent"));
    // Without a stored position, all three position fields stay empty and m_fromLocator stays
    // false.
    if (station.position) {
        m_latitude->setText(QString::number(station.position->latitude, 'f', 4));
        m_longitude->setText(QString::number(station.position->longitude, 'f', 4));
        // A stored locator is shown as it was given; otherwise one is derived from the position.
        m_locator->setText(station.locator.isEmpty()
                               ? forward::maidenhead::fromPosition(*station.position)
                               : station.locator);
        // Only a stored locator becomes the source of the position that station() returns; a
        // derived one is for display only.
        m_fromLocator = !station.locator.isEmpty();
    }

    m_servers = new QTableWidget(0, 1, this);
    m_servers->setObjectName(QStringLiteral("servers"));
    m_servers->setHorizontalHeaderLabels({QStringLiteral("Server (tick to send to it)")});
    m_servers->horizontalHeader()->setStretchLastSection(true);
    m_servers->verticalHeader()->hide();
    m_servers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_servers->setMinimumWidth(m_servers->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56);
    // The rows come from forward::offeredServers() applied to the station's servers, not from
    // station.servers directly.
    for (const forward::ServerEntry &s : forward::offeredServers(station.servers))
        addServerRow(s);
    m_newServer = new QLineEdit(this);
    m_newServer->setObjectName(QStringLiteral("newServer"));
    m_newServer->setPlaceholderText(QStringLiteral("https://…"));
    auto *add = new QPushButton(QStringLiteral("&Add"), this);
    add->setObjectName(QStringLiteral("addServer"));
    auto *remove = new QPushButton(QStringLiteral("&Remove"), this);
    remove->setObjectName(QStringLiteral("removeServer"));
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_newServer, 1);
    serverRow->addWidget(add);
    serverRow->addWidget(remove);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Call sign:"), m_callsign);
    form->addRow(QStringLiteral("La&titude:"), m_latitude);
    form->addRow(QStringLiteral("Lo&ngitude:"), m_longitude);
    form->addRow(QStringLiteral("&Locator:"), m_locator);
    form->addRow(QStringLiteral("NORAD &ID:"), m_norad);
    form->addRow(QStringLiteral("&Servers:"), m_servers);
    form->addRow(QString(), serverRow);
    form->addRow(QString(), m_state);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Save"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires for the user's typing only, not for setText(), so when locatorEdited() and
    // positionEdited() fill each other's fields, neither calls the other back.
    connect(m_locator, &QLineEdit::textEdited, this, &StationDialog::locatorEdited);
    connect(m_latitude, &QLineEdit::textEdited, this, &StationDialog::positionEdited);
    connect(m_longitude, &QLineEdit::textEdited, this, &StationDialog::positionEdited);
    connect(add, &QPushButton::clicked, this, &StationDialog::addServer);
    connect(m_newServer, &QLineEdit::returnPressed, this, &StationDialog::addServer);
    connect(remove, &QPushButton::clicked, this, &StationDialog::removeServer);
    for (QLineEdit *edit : {m_callsign, m_norad, m_newServer})
        connect(edit, &QLineEdit::textChanged, this, &StationDialog::updateButtons);
    // Ticking or unticking a server changes its item, which refreshes the summary.
    connect(m_servers, &QTableWidget::itemChanged, this, &StationDialog::updateButtons);
    updateButtons();
}

void StationDialog::addServerRow(const forward::ServerEntry &server)
{
    const int row = m_servers->rowCount();
    m_servers->insertRow(row);
    auto *item = new QTableWidgetItem(server.url);
    // The item is not editable, so a server's address can only be changed by removing the row and
    // adding another.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(server.enabled ? Qt::Checked : Qt::Unchecked);
    m_servers->setItem(row, 0, item);
}

void StationDialog::locatorEdited()
{
    // A locator that parses fills latitude and longitude to four decimals and becomes the
    // position's source. One that does not parse leaves those fields as they stand, and their
    // values are used instead.
    const std::optional<forward::GeoPosition> p =
        forward::maidenhead::toPosition(m_locator->text().trimmed());
    m_fromLocator = p.has_value();
    if (p) {
        m_latitude->setText(QString::number(p->latitude, 'f', 4));
        m_longitude->setText(QString::number(p->longitude, 'f', 4));
    }
    updateButtons();
}

void StationDialog::positionEdited()
{
    // Any change to latitude or longitude makes those two fields the source of the position again.
    m_fromLocator = false;
    const std::optional<double> lat = degrees(m_latitude, 90), lon = degrees(m_longitude, 180);
    // The locator follows only when both values are in range; otherwise it is cleared rather than
    // left showing an old place.
    m_locator->setText(lat && lon ? forward::maidenhead::fromPosition({*lat, *lon}) : QString());
    updateButtons();
}

void StationDialog::addServer()
{
    const QString url = m_newServer->text().trimmed();
    // An address that forward::isServerUrl() rejects is ignored and left in the field to be
    // corrected.
    if (!forward::isServerUrl(url))
        return;
    // A newly added server starts ticked.
    addServerRow({url, true});
    m_newServer->clear();
    updateButtons();
}

void StationDialog::removeServer()
{
    // currentRow() is -1 when there is no current row, and then nothing is removed.
    const int row = m_servers->currentRow();
    if (row >= 0)
        m_servers->removeRow(row);
    updateButtons();
}

forward::Station StationDialog::station() const
{
    forward::Station s;
    s.callsign = m_callsign->text().trimmed();
    const std::optional<double> lat = degrees(m_latitude, 90), lon = degrees(m_longitude, 180);
    // Using the locator's own position avoids the rounding of the four-decimal text shown; a
    // locator is stored only in this case.
    if (m_fromLocator) {
        s.locator = m_locator->text().trimmed();
        s.position = forward::maidenhead::toPosition(s.locator);
    } else if (lat && lon) {
        s.position = forward::GeoPosition{*lat, *lon};
    }
    bool ok = false;
    const int id = m_norad->text().toInt(&ok);
    // Zero, a negative number or text that does not parse leaves noradId unset.
    if (ok && id > 0)
        s.noradId = id;
    // Servers keep the table's order and their tick state.
    for (int row = 0; row < m_servers->rowCount(); ++row) {
        const QTableWidgetItem *item = m_servers->item(row, 0);
        s.servers.append({item->text(), item->checkState() == Qt::Checked});
    }
    return s;
}

void StationDialog::updateButtons()
{
    // The summary is built from the same Station that station() would return, so it says whether
    // forwarding is on and, if not, gives the reason from whyOff().
    const forward::Station s = station();
    m_state->setText(
        s.forwardingOn()
            ? QStringLiteral("Every frame received live is forwarded to the servers ticked.")
            : QStringLiteral("Nothing is forwarded: %1.").arg(s.whyOff()));
}

} // namespace torven::ui
