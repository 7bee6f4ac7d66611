// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

class QWidget;

namespace torven::ui {

// The multi-select file-open dialog of the Open command. The window owns a real one; tests put
// in a scripted one.
class LogFileDialog
{
public:
    struct Answer
    {
        bool cancelled = false;
        QStringList paths; // full paths, in the order the dialog gives them
    };

    virtual ~LogFileDialog() = default;
    // Shown afresh each time: no title, an empty file name, several files allowed, these filters
    // in this order. It starts in `folder` (the folder of the last batch), or in the working
    // folder when that is empty.
    virtual Answer chooseLogFiles(QWidget *parent, const QStringList &filters,
                                  const QString &folder) = 0;
};

// Qt's own file dialog.
class QtLogFileDialog final : public LogFileDialog
{
public:
    Answer chooseLogFiles(QWidget *parent, const QStringList &filters,
                          const QString &folder) override;
};

} // namespace torven::ui
