// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "trends/LimitSet.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace torven::ui {

// Edits the limits of the 22 parameters: one row per parameter, one column per limit, an empty
// cell for a limit not set. Numbers are read with "." or the user's decimal separator. The limits
// are taken only when every cell reads as a number or is empty; otherwise the first bad cell is
// named and selected and nothing changes.
class LimitsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LimitsDialog(const LimitSet &limits, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // What the cells say now; nothing when a cell holds something else than a number.
    std::optional<LimitSet> limits() const;

    void accept() override;

private:
    QTableWidget *m_table = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace torven::ui
