// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "forward/Station.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace torven::ui {

// File › Station…: the call sign, the position (latitude and longitude, or a Maidenhead locator
// that fills them in), the NORAD catalogue number and the servers, each on or off.
class StationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StationDialog(const forward::Station &station, QWidget *parent = nullptr);

    // What the fields say; a position only when latitude and longitude are numbers in range.
    forward::Station station() const;

private:
    void locatorEdited();
    void positionEdited();
    void addServer();
    void removeServer();
    void addServerRow(const forward::ServerEntry &server);
    void updateButtons();

    QLineEdit *m_callsign = nullptr;
    QLineEdit *m_latitude = nullptr;
    QLineEdit *m_longitude = nullptr;
    QLineEdit *m_locator = nullptr;
    QLineEdit *m_norad = nullptr;
    QTableWidget *m_servers = nullptr;
    QLineEdit *m_newServer = nullptr;
    QLabel *m_state = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    bool m_filling = false;
    bool m_fromLocator = false;
};

} // namespace torven::ui
