// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SampleLogGenerator.h"
#include "TestFiles.h"
#include "export/ProcessLauncher.h"
#include "ui/LogFileDialog.h"
#include "ui/MainWindow.h"
#include "ui/UiLook.h"

#include <memory>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

namespace torven::testing {

// A file dialog that answers from a script: chosen paths or a cancel, one answer per call.
class ScriptedDialog : public ui::LogFileDialog
{
public:
    Answer chooseLogFiles(QWidget *, const QStringList &filters, const QString &folder) override
    {
        ++calls;
        lastFilters = filters;
        lastFolder = folder;
        return script.isEmpty() ? Answer{true, {}} : script.takeFirst();
    }

    void choose(const QStringList &paths) { script.append(Answer{false, paths}); }
    void cancel() { script.append(Answer{true, {}}); }

    QList<Answer> script;
    QStringList lastFilters;
    QString lastFolder;
    int calls = 0;
};

// Starts nothing: notes what it was asked to start and answers as told.
class FakeLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        ++starts;
        lastProgram = program;
        lastArguments = arguments;
        return succeeds;
    }

    bool succeeds = true;
    int starts = 0;
    QString lastProgram;
    QStringList lastArguments;
};

// The real window with a scripted dialog and a program folder of its own.
struct WindowFixture
{
    explicit WindowFixture(const QByteArray &confIni = {},
                           std::unique_ptr<ProcessLauncher> launcherInUse = {})
    {
        if (!confIni.isNull()) {
            QFile f(programDir.filePath("conf.ini"));
            if (f.open(QIODevice::WriteOnly))
                f.write(confIni);
        }
        start(std::move(launcherInUse));
    }

    // The program ends and starts again on the same folders and user settings: a new window, with
    // a scripted dialog and a fake launcher of its own.
    void restart()
    {
        window.reset();
        start({});
    }

    // The program's folder, and the user's folders and settings file in a folder of their own.
    config::Locations locations() const
    {
        config::Locations where;
        where.programDir = programDir.path();
        where.userConfigDir = userDir.filePath(QStringLiteral("config"));
        where.picturesDir = userDir.filePath(QStringLiteral("Pictures"));
        where.userSettingsFile = userDir.filePath(QStringLiteral("settings.conf"));
        where.stationFile = userDir.filePath(QStringLiteral("config/station.ini"));
        where.outboxFile = userDir.filePath(QStringLiteral("outbox.sqlite"));
        return where;
    }

    template <typename T> T *named(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    // "Open Kissfile" with the given files chosen in the dialog.
    void open(const QStringList &paths)
    {
        dialog->choose(paths);
        named<QAction>("MenuFileOpen")->trigger();
    }

    QTemporaryDir programDir;
    QTemporaryDir userDir;
    ScriptedDialog *dialog = nullptr;
    FakeLauncher *launcher = nullptr; // null when the test brought a launcher of its own
    std::unique_ptr<ui::MainWindow> window;

private:
    void start(std::unique_ptr<ProcessLauncher> launcherInUse)
    {
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        launcher = nullptr;
        if (!launcherInUse) {
            auto fake = std::make_unique<FakeLauncher>();
            launcher = fake.get();
            launcherInUse = std::move(fake);
        }
        window = std::make_unique<ui::MainWindow>(locations(), std::move(scripted),
                                                  std::move(launcherInUse));
    }
};

// Bytes of KISS logs.
inline QByteArray stampFrame(const QByteArray &text)
{
    return samplegen::kissWrap(QByteArray(1, '\0') + text);
}

inline QByteArray beaconKiss(const samplegen::BeaconFields &fields)
{
    return samplegen::kissWrap(samplegen::beaconFrame(fields));
}

// n beacons whose OBC reset count runs from first, each after a time stamp second by second.
inline QByteArray beaconLog(int n, std::uint32_t first = 1)
{
    QByteArray log;
    for (int i = 0; i < n; ++i) {
        samplegen::BeaconFields fields;
        fields.obcResets = first + static_cast<std::uint32_t>(i);
        fields.gyroNorm = static_cast<std::uint8_t>((first + i) % 256);
        log += stampFrame(QStringLiteral("2019-02-13 12:%1:%2")
                              .arg(i / 60 % 60, 2, 10, QChar('0'))
                              .arg(i % 60, 2, 10, QChar('0'))
                              .toLatin1());
        log += beaconKiss(fields);
    }
    return log;
}

// The OBC reset counts of records 1..count, which tell the logs of beaconLog() and their order
// apart.
inline QList<int> resets(ui::MainWindow &w)
{
    QList<int> out;
    for (int r = 1; r <= w.session().records.recordCount(); ++r)
        out << int(w.session().records.value(r, 1));
    return out;
}

// Answers the next modal message box with its default button, noting what it said.
class MessageBoxWatcher : public QObject
{
public:
    void arm()
    {
        m_tries = 0;
        QTimer::singleShot(0, this, &MessageBoxWatcher::poll);
    }

    int seen = 0;
    QString text;
    QString title;
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    void poll()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++seen;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            box->accept();
            return;
        }
        if (++m_tries < 500)
            QTimer::singleShot(5, this, &MessageBoxWatcher::poll);
    }

    int m_tries = 0;
};

inline void applyLook()
{
    ui::applyApplicationLook(*qApp);
}

// A caption as it reads on the screen: the mnemonic marks gone, "&&" a plain "&".
inline QString visibleCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i; // "&x" shows x; "&&" shows "&"
        out += caption.at(i);
    }
    return out;
}

} // namespace torven::testing
