// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

namespace torven::ui {

// The About window "Info": product title, call sign, version line, contact labels, a picture and
// the disclaimer. Modeless; it has no commands of its own.
class InfoWindow : public QDialog
{
    Q_OBJECT

public:
    explicit InfoWindow(QWidget *owner);

    // "Version 0.1    (13 Feb 2019)"
    static QString versionLine();
    static QString disclaimer();
};

} // namespace torven::ui
