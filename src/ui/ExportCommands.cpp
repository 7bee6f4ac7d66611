// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExportCommands.h"

#include "OpenCommand.h"
#include "RecordView.h"
#include "ScreenshotCanvas.h"
#include "StatusLine.h"

#include "config/Settings.h"
#include "decode/BeaconFormat.h"
#include "export/BmpFile.h"
#include "export/CsvExport.h"
#include "export/CsvFormat.h"
#include "export/ImageConverter.h"
#include "export/ScreenshotCommand.h"
#include "export/TextEncoding.h"
#include "export/TlmExport.h"
#include "intake/LogSession.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace torven::ui {

namespace {
constexpr QRect kScreenshotRect{8, 472, 33, 21};
} // namespace

ExportCommands::ExportCommands(const Window &window, QAction *writeCsv, QAction *writeTlm,
                               QObject *parent)
    : QObject(parent), m_w(window), m_writeCsv(writeCsv), m_writeTlm(writeTlm)
{
    m_screenshot = new QPushButton(QStringLiteral("S"), m_w.client);
    m_screenshot->setObjectName(QStringLiteral("Command1"));
    m_screenshot->setGeometry(kScreenshotRect);
    m_screenshot->setAccessibleName(QStringLiteral("Save screenshot"));
    m_screenshot->setAccessibleDescription(
        QStringLiteral("Saves a picture of the window and turns it into a PNG file"));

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

QStringList ExportCommands::inputs() const
{
    // The logs of the batch, and the log the exports are named after: after a live reception,
    // its recording.
    QStringList paths = m_w.open.selection().paths();
    if (!m_w.session.currentLogPath.isEmpty() && !paths.contains(m_w.session.currentLogPath))
        paths << m_w.session.currentLogPath;
    return paths;
}

void ExportCommands::writeCsvFile()
{
    if (m_heldBack)
        return;
    const ExportResult result =
        exportCsv(m_w.session, csv::defaultCaptions(), localeDecimalSeparator(), inputs());
    m_w.status.show(result.message, result.path);
}

void ExportCommands::writeTlmFile()
{
    if (m_heldBack)
        return;
    // Without a beacon the view shows no values: a report of it would read as a beacon of
    // zeros.
    if (!m_w.session.currentLogPath.isEmpty() && m_w.session.records.recordCount() == 0) {
        const ExportResult none = exportresult::noBeacon();
        m_w.status.show(none.message, none.path);
        return;
    }
    // The report of the beacon the view shows, in the texts it shows them; of a beacon lost
    // with its log's bytes there is nothing to report.
    const int shown = m_w.view.shownSlot();
    if (shown > 0 && m_w.session.records.isLost(shown)) {
        const ExportResult lost = exportresult::beaconLost(shown);
        m_w.status.show(lost.message, lost.path);
        return;
    }
    const ReportTexts texts = shown > 0
                                  ? viewTextsAfterNavigating(m_w.session.records, shown, QLocale())
                                  : ReportTexts::freshView();
    const ExportResult result =
        exportTlm(m_w.session.currentLogPath, texts, inputs(), textencoding::localeCodeset());
    m_w.status.show(result.message, result.path);
}

void ExportCommands::takeScreenshot()
{
    if (m_heldBack)
        return;
    const ScreenshotCommand command(m_w.launcher, QCoreApplication::applicationDirPath());
    const ScreenshotOutcome outcome =
        command.run(m_w.session.currentLogPath, m_w.settings.imageDirectory, inputs(),
                    [this](const QString &bmpPath) {
                        // The default folder below Pictures comes into being with its first
                        // picture.
                        if (m_w.settings.createImageDirectory)
                            QDir().mkpath(QFileInfo(bmpPath).absolutePath());
                        return captureAndSave(bmpPath);
                    });
    // The message names the picture or the PNG, at its start.
    m_w.status.show(outcome.message, outcome.message.startsWith(outcome.pngPath) ? outcome.pngPath
                                                                                 : outcome.bmpPath);
    if (outcome.showConverterError()) {
        QMessageBox box(
            QMessageBox::Information, QString::fromLatin1(imageconverter::kNotFoundTitle),
            QString::fromLatin1(imageconverter::kNotFoundText), QMessageBox::Ok, m_w.window);
        box.exec();
    }
}

QString ExportCommands::captureAndSave(const QString &bmpPath)
{
    {
        // The picture shows neither "B" nor "S"; both come back whatever happens.
        const bool barsShown = !m_w.barsBox->isHidden();
        const bool buttonShown = !m_screenshot->isHidden();
        m_w.barsBox->hide();
        m_screenshot->hide();
        const auto showAgain = qScopeGuard([&] {
            m_w.barsBox->setVisible(barsShown);
            m_screenshot->setVisible(buttonShown);
        });
        QCoreApplication::processEvents();
        // Rendered from the widgets, not copied from the screen: right even when another window
        // covers ours. Rendering may deliver pending resize events, which resize the canvas, so
        // the picture is made first and then copied into the canvas.
        QImage shot(m_w.client->size(), QImage::Format_RGB32);
        m_w.client->render(&shot, QPoint(), QRegion(),
                           QWidget::DrawWindowBackground | QWidget::DrawChildren);
        QPainter painter(&m_w.canvas.image());
        painter.drawImage(0, 0, shot);
    }
    return saveBmp(m_w.canvas.image(), bmpPath);
}

} // namespace torven::ui
