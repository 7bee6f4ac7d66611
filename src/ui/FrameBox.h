// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QGroupBox>

namespace torven::ui {

// A frame with its caption set into the top edge of an etched border, the way the fixed
// layout places its children: the border runs through the middle of the caption's line.
class FrameBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit FrameBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace torven::ui
