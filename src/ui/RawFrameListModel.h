// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractListModel>

namespace torven {
class RawFrameList;
}

namespace torven::ui {

// The raw frame list as rows of "L | HEX", made only when a view asks for a row: millions of
// frames cost no more than the frames themselves.
class RawFrameListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit RawFrameListModel(const RawFrameList &frames, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Takes in the frames appended since the last call.
    void sync();
    // The list was emptied: the model starts over with what it holds now.
    void restart();

private:
    const RawFrameList &m_frames;
    int m_rows = 0;
};

} // namespace torven::ui
