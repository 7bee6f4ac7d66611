// SPDX-License-Identifier: GPL-3.0-or-later

// The About window "Info".

#include "UiTestSupport.h"

#include "ui/AboutCommand.h"
#include "ui/InfoWindow.h"

#include <QAction>
#include <QLabel>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// Collects the InfoWindow objects among the top-level widgets that are still visible, so a window
// that has been closed but not yet deleted is not counted.
QList<ui::InfoWindow *> infoWindows()
{
    QList<ui::InfoWindow *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *info = qobject_cast<ui::InfoWindow *>(w); info && info->isVisible())
            out << info;
    return out;
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    // Applies the application look before any test, so the fonts and palette that the size and fit
    // checks measure are the ones the program uses.
    void initTestCase() { applyLook(); }
    void openedTwiceIsOneWindow();
    void layoutAndTexts_data();
    void layoutAndTexts();
    void textsFitTheirLabels();
    void loadsAnewAfterClosing();
};

void TestAbout::openedTwiceIsOneWindow()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *info = f.named<QAction>("MnuInfo");
    info->trigger();
    // A second trigger while the window is open must bring back the same window rather than build
    // another, which the count of one below checks.
    info->trigger();
    QCOMPARE(infoWindows().size(), 1);
    ui::InfoWindow *about = infoWindows().first();
    QCOMPARE(about->windowTitle(), QStringLiteral("Info"));
    QCOMPARE(about->size(), QSize(590, 321));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(about->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(about->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(about->windowIcon().availableSizes().contains(QSize(64, 64)));
    QCOMPARE(about->palette().color(QPalette::Window), QColor(255, 255, 255));
    // Modeless: the main window goes on taking commands.
    QVERIFY(!about->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(f.window->isEnabled());
    // The scripted dialog has nothing queued, so this call answers with a cancel; the check only
    // needs the call count to show the command got through while Info stayed open.
    f.named<QAction>("MenuFileOpen")->trigger();
    QCOMPARE(f.dialog->calls, 1);
    about->close();
}

void TestAbout::layoutAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text"); // empty: ours to choose, only non-empty
    // Each row's data tag is the object name, so a failure names the widget it concerns.
    auto row = [](const char *name, QRect g, const char *text) {
        QTest::newRow(name) << QString(name) << g << QString::fromUtf8(text);
    };
    row("Label1", {8, 8, 257, 25}, "TORVEN-1 Telemetry Decoder");
    row("Label3", {8, 40, 217, 17}, "");
    row("Label10", {8, 56, 217, 17}, "");
    row("Label8", {8, 72, 49, 17}, "QX9ZZ");
    row("Frame1", {8, 96, 225, 41}, "");
    row("Label2", {8, 16, 209, 17}, "Version 0.1    (13 Feb 2019)");
    row("Label6", {8, 152, 57, 17}, "Homepage:");
    row("Label4", {72, 152, 121, 17}, "");
    row("Label7", {8, 168, 41, 17}, "e-mail:");
    row("Label5", {72, 168, 121, 17}, "");
    row("Image1", {272, 8, 312, 220}, "");
    row("Label11", {8, 232, 569, 81}, "");
}

void TestAbout::layoutAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // Built on its own with no parent, so these checks need no main window or fixture.
    ui::InfoWindow about(nullptr);
    auto *w = about.findChild<QWidget *>(name);
    QVERIFY(w);
    // QWidget::geometry is in parent coordinates, so a widget inside another is compared by its
    // place within that parent.
    QCOMPARE(w->geometry(), geometry);
    // Only labels have their text checked; other widgets, such as a frame, are checked for
    // geometry alone.
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // Image1 is a label that carries a picture, so its pixmap size is checked instead of its
        // text.
        if (name == "Image1")
            QCOMPARE(label->pixmap().size(), QSize(312, 220));
        else if (!text.isEmpty())
            QCOMPARE(label->text(), text);
        else
            QVERIFY(!label->text().isEmpty());
    }
}

void TestAbout::textsFitTheirLabels()
{
    ui::InfoWindow about(nullptr);
    for (QLabel *label : about.findChildren<QLabel *>()) {
        // Empty labels have nothing to measure, and wrapping labels are held to their height
        // through heightForWidth rather than to a single line's width.
        if (label->text().isEmpty() || label->wordWrap())
            continue;
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
        QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(label->objectName()));
    }
    auto *disclaimer = about.findChild<QLabel *>("Label11");
    const QString text = disclaimer->text();
    QCOMPARE(text, text.toUpper());
    QVERIFY(text.size() > 400 && text.size() < 560);
    // The wrapped disclaimer, laid out at its own width, must need no more height than it has, so
    // no line is clipped.
    QVERIFY(disclaimer->heightForWidth(disclaimer->width()) <= disclaimer->height());
    QCOMPARE(disclaimer->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    for (const char *link : {"Label4", "Label5"}) {
        auto *label = about.findChild<QLabel *>(link);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(label->font().underline());
    }
    QVERIFY(about.findChild<QLabel *>("Label8")->font().bold());
    QCOMPARE(about.findChild<QLabel *>("Label1")->font().pixelSize(), 18);
}

void TestAbout::loadsAnewAfterClosing()
{
    WindowFixture f;
    f.named<QAction>("MnuInfo")->trigger();
    // A QPointer turns null when the object it points to is destroyed, which lets the next lines
    // see the deletion.
    QPointer<ui::InfoWindow> first = f.window->aboutCommand().window();
    QVERIFY(first);
    first->close();
    // QTRY_VERIFY keeps processing events, so a deferred deletion gets the chance to run before
    // the check gives up.
    QTRY_VERIFY(first.isNull()); // closing destroys it
    f.named<QAction>("MnuInfo")->trigger();
    ui::InfoWindow *second = f.window->aboutCommand().window();
    QVERIFY(second && second->isVisible());
    // The new window must show its texts again rather than come up empty.
    QCOMPARE(second->findChild<QLabel *>("Label2")->text(),
             QStringLiteral("Version 0.1    (13 Feb 2019)"));
    QCOMPARE(infoWindows().size(), 1);
    second->close();
}

// QTEST_MAIN creates the QApplication that the widgets need before it runs the slots.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
