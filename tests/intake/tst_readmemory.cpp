// SPDX-License-Identifier: GPL-3.0-or-later

// Reading with little memory: a child process of this test reads a log under a real limit of its
// address space (RLIMIT_AS), so every allocation the reader makes meets the system's answer.

#include "IntakeTestSupport.h"

#include "SampleLogGenerator.h"

#include <cstdio>

#include <sys/resource.h>

#include <QProcess>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

constexpr char kChildVariable[] = "TORVEN_READ_CHILD";
constexpr char kStopVariable[] = "TORVEN_READ_STOP_AFTER";

// Address space for the child: a few hundred megabytes above what a Qt program starts with.
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Three beacons, each after a text time stamp.
QByteArray threeBeacons()
{
    QByteArray log;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        samplegen::BeaconFields fields;
        fields.obcResets = n;
        log +=
            samplegen::kissWrap(QByteArray(1, '\0') + "2019-02-13 12:00:0" + QByteArray::number(n));
        log += samplegen::kissWrap(samplegen::beaconFrame(fields));
    }
    return log;
}

// The child: reads the log named in the environment and says what it kept.
int readInChild()
{
    const QString path = qEnvironmentVariable(kChildVariable);
    const qint64 stopAfter = qEnvironmentVariableIntValue(kStopVariable);
    LogSession session;
    KissLogReader reader(session);
    if (stopAfter > 0)
        reader.setChunkHook([stopAfter](qint64 read) { return read < stopAfter; });
    const ReadResult result = reader.readFile(path);
    QByteArray problem = "none";
    if (result.problem) {
        const char *kinds[] = {"cannot-open", "read-failed", "stopped"};
        problem =
            QByteArray(kinds[int(result.problem->kind)]) + ": " + result.problem->reason.toUtf8();
    }
    QByteArray resets;
    for (int r = 1; r <= session.records.recordCount(); ++r)
        resets += QByteArray::number(session.records.value(r, 1)) + ' ';
    std::printf("frames %lld\nrecords %s\nproblem %s\n",
                static_cast<long long>(session.rawFrames.count()), resets.trimmed().constData(),
                problem.constData());
    return 0;
}

struct ChildAnswer
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QMap<QString, QString> lines;
};

ChildAnswer readUnderLimit(const QString &path, qint64 stopAfter = 0)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), path);
    env.insert(QString::fromLatin1(kStopVariable), QString::number(stopAfter));
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildAnswer answer;
    if (!child.waitForFinished(120'000))
        return answer;
    answer.exitCode = child.exitCode();
    answer.status = child.exitStatus();
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            answer.lines.insert(line.left(blank), line.mid(blank + 1));
    }
    return answer;
}

} // namespace

class TestReadMemory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runningOutOfMemoryEndsTheLog();
    void aHugeSparseLogClaimsNothingUpFront();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReadMemory::init()
{
    if (kSanitized)
        QSKIP("the address sanitizer needs more address space than the limit leaves");
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestReadMemory::runningOutOfMemoryEndsTheLog()
{
    // Three beacons, then a frame that never closes: 4 GB of a sparse file with no FEND. The
    // frame outgrows the memory the child may have long before the end.
    const QString path = m_dir->filePath("endless-frame.kss");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(threeBeacons() + QByteArray(1, '\xC0') + QByteArray(1, '\x01')) > 0);
    QVERIFY(file.resize(qint64{4} << 30));
    file.close();

    const ChildAnswer answer = readUnderLimit(path);
    QCOMPARE(answer.status, QProcess::NormalExit);
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.lines.value("problem"), QStringLiteral("read-failed: not enough memory"));
    // Everything read whole before stays; the frame memory ran out on is not listed.
    QCOMPARE(answer.lines.value("records"), QStringLiteral("1 2 3"));
    QCOMPARE(answer.lines.value("frames"), QStringLiteral("6"));
}

void TestReadMemory::aHugeSparseLogClaimsNothingUpFront()
{
    // 30 GB that are mostly a hole: the reader must not claim memory for the file's size. The
    // child stops reading after the first chunk.
    const QString path = m_dir->filePath("sparse.kss");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(threeBeacons()) > 0);
    QVERIFY(file.resize(qint64{30} << 30));
    file.close();

    const ChildAnswer answer = readUnderLimit(path, 1);
    QCOMPARE(answer.status, QProcess::NormalExit);
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.lines.value("problem"), QStringLiteral("stopped: stopped"));
    QCOMPARE(answer.lines.value("records"), QStringLiteral("1 2 3"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return readInChild();
    QCoreApplication app(argc, argv);
    TestReadMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readmemory.moc"
