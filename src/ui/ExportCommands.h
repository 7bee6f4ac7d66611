#pragma once

#include <QObject>

class QAction;
class QPushButton;
class QWidget;

namespace torven::ui {

// "Write CSV File", "Write TLM File" and the screenshot button "S" (Command1). The export
// functions plug into the three handlers below; until then they do nothing.
class ExportCommands : public QObject
{
    Q_OBJECT

public:
    ExportCommands(QWidget *client, QAction *writeCsv, QAction *writeTlm,
                   QObject *parent = nullptr);

    QPushButton *screenshotButton() const { return m_screenshot; }

    // While a batch runs the exports wait: they would write a half-read batch.
    void setHeldBack(bool heldBack);
    bool isHeldBack() const { return m_heldBack; }

    void writeCsvFile();
    void writeTlmFile();
    void takeScreenshot();

private:
    QAction *m_writeCsv = nullptr;
    QAction *m_writeTlm = nullptr;
    QPushButton *m_screenshot = nullptr;
    bool m_heldBack = false;
};

} // namespace torven::ui
