// SPDX-License-Identifier: GPL-3.0-or-later

#include "LogFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace torven::ui {

LogFileDialog::Answer QtLogFileDialog::chooseLogFiles(QWidget *parent, const QStringList &filters,
                                                      const QString &folder)
{
    QFileDialog dialog(parent);
    // An empty folder, or one that is not an existing directory, is ignored, and the dialog opens
    // where it would by default.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    Answer answer;
    // A rejected dialog counts as cancelled, and so does an accepted one that returns no files.
    if (dialog.exec() != QDialog::Accepted) {
        answer.cancelled = true;
        return answer;
    }
    answer.paths = dialog.selectedFiles();
    answer.cancelled = answer.paths.isEmpty();
    return answer;
}

} // namespace torven::ui
