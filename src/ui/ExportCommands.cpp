#include "ExportCommands.h"

#include <QAction>
#include <QPushButton>

namespace torven::ui {

namespace {
constexpr QRect kScreenshotRect{8, 472, 33, 21};
} // namespace

ExportCommands::ExportCommands(QWidget *client, QAction *writeCsv, QAction *writeTlm,
                               QObject *parent)
    : QObject(parent), m_writeCsv(writeCsv), m_writeTlm(writeTlm)
{
    m_screenshot = new QPushButton(QStringLiteral("S"), client);
    m_screenshot->setObjectName(QStringLiteral("Command1"));
    m_screenshot->setGeometry(kScreenshotRect);

    connect(m_writeCsv, &QAction::triggered, this, &ExportCommands::writeCsvFile);
    connect(m_writeTlm, &QAction::triggered, this, &ExportCommands::writeTlmFile);
    connect(m_screenshot, &QPushButton::clicked, this, &ExportCommands::takeScreenshot);
}

void ExportCommands::setHeldBack(bool heldBack)
{
    m_heldBack = heldBack;
    m_writeCsv->setEnabled(!heldBack);
    m_writeTlm->setEnabled(!heldBack);
    m_screenshot->setEnabled(!heldBack);
}

void ExportCommands::writeCsvFile()
{
    if (m_heldBack)
        return;
    // CSV export of every decoded beacon: wired to the export library next.
}

void ExportCommands::writeTlmFile()
{
    if (m_heldBack)
        return;
    // TLM report of the beacon on screen: wired to the export library next.
}

void ExportCommands::takeScreenshot()
{
    if (m_heldBack)
        return;
    // Screenshot through the hidden canvas: wired to the export library next.
}

} // namespace torven::ui
