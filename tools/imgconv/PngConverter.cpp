// SPDX-License-Identifier: GPL-3.0-or-later

#include "PngConverter.h"

#include "ColorReducer.h"
#include "PictureReader.h"

#include "export/AtomicFileWriter.h"

#include <cerrno>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <sys/stat.h>
#include <unistd.h>

namespace torven::imgconv {

using Kind = ConvertProblem::Kind;

namespace {

bool unchanged(QFile &file, const QByteArray &content)
{
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool same = file.size() == content.size() && file.readAll() == content;
    file.close();
    return same;
}

// Which file a name stood for, and in which state: a newer picture saved under the same name is
// another file (the window replaces it through a rename) or, written in place, a newer time or
// size.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const struct stat &st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Deletes the input only when it is still the file that was read. The file is first renamed
// aside, which takes whatever stands under the name at that instant; a picture saved later lands
// under the free name and is never touched. A newer picture taken aside goes back.
std::optional<ConvertProblem> removeIfUnchanged(const QString &input, const FileStamp &read)
{
    const QByteArray name = QFile::encodeName(input);
    const QByteArray aside = name + ".converted-" + QByteArray::number(::getpid());
    if (::rename(name.constData(), aside.constData()) != 0)
        return ConvertProblem{ConvertProblem::Kind::DeleteFailed, input, qt_error_string(errno)};
    struct stat st;
    const bool same = ::stat(aside.constData(), &st) == 0 && stampOf(st) == read;
    if (same) {
        if (::unlink(aside.constData()) == 0)
            return std::nullopt;
        const QString reason = qt_error_string(errno);
        ::rename(aside.constData(), name.constData());
        return ConvertProblem{ConvertProblem::Kind::DeleteFailed, input, reason};
    }
    // link() never replaces: an even newer picture under the name wins, and this one stays aside.
    if (::link(aside.constData(), name.constData()) == 0) {
        ::unlink(aside.constData());
        return ConvertProblem{ConvertProblem::Kind::InputChanged, input,
                              QStringLiteral("the file changed while it was converted; it is left "
                                             "as it is")};
    }
    return ConvertProblem{
        ConvertProblem::Kind::InputChanged, input,
        QStringLiteral("the file changed while it was converted; it is kept as %1")
            .arg(QFile::decodeName(aside))};
}

} // namespace

QString PngConverter::outputPathFor(const QString &inputPath, const QString &format)
{
    const qsizetype nameStart = inputPath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = inputPath.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot >= nameStart ? dot : inputPath.size();
    return inputPath.left(end) + QLatin1Char('.') + format;
}

ConvertResult PngConverter::convert()
{
    const QString &input = m_options.inputPath;
    ConvertResult result;
    result.outputPath = outputPathFor(input, m_options.outputFormat);
    auto fail = [&](Kind kind, const QString &where, const QString &what) {
        result.problem = ConvertProblem{kind, where, what};
        return result;
    };

    const QFileInfo inputInfo(input);
    if (!inputInfo.exists())
        return fail(Kind::ReadFailed, input, QStringLiteral("the file does not exist"));
    if (!inputInfo.isFile())
        return fail(Kind::ReadFailed, input, QStringLiteral("not a file"));
    // Writing over the input and then deleting it would lose the picture altogether.
    const QFileInfo outputInfo(result.outputPath);
    if (outputInfo.exists() && outputInfo.canonicalFilePath() == inputInfo.canonicalFilePath())
        return fail(Kind::OutputIsInput, input,
                    QStringLiteral("the output would replace the input"));

    // The bytes are kept to tell, before the PNG replaces anything, whether the input is still
    // the picture that was read: the window may save a newer screenshot under the same name while
    // this one converts, and that one must neither be deleted nor have its PNG overwritten.
    QFile inputFile(input);
    if (!inputFile.open(QIODevice::ReadOnly))
        return fail(Kind::ReadFailed, input, inputFile.errorString());
    struct stat st;
    if (::fstat(inputFile.handle(), &st) != 0)
        return fail(Kind::ReadFailed, input, qt_error_string(errno));
    const FileStamp readStamp = stampOf(st);
    const QByteArray content = inputFile.readAll();
    inputFile.close();
    const ReadPicture read = readPicture(content, m_options.transparentColor);
    if (read.image.isNull())
        return fail(Kind::ReadFailed, input, read.error);
    const QImage &picture = read.image;

    const ReducedImage reduced =
        ColorReducer(m_options.maxColors, m_options.transparentColor).reduce(picture);
    if (reduced.image.isNull())
        return fail(Kind::ReduceFailed, input, reduced.error);

    // The shared writer: the PNG replaces an older one only once every byte of it is on disk.
    bool inputChanged = false;
    QString encoderError; // set when the encoder refused without a failing write
    const torven::WriteOutcome written =
        torven::AtomicFileWriter().write(result.outputPath, [&](QIODevice &out) {
            QString error;
            if (!writeImage(out, reduced.image, &error)) {
                if (out.errorString() == QLatin1String("Unknown error"))
                    encoderError = error;
                return false;
            }
            if (!unchanged(inputFile, content)) {
                inputChanged = true;
                return false;
            }
            return true;
        });
    if (inputChanged)
        return fail(Kind::InputChanged, input,
                    QStringLiteral("the file changed while it was converted; it is left as it is"));
    if (!written.ok)
        return fail(Kind::WriteFailed, result.outputPath,
                    encoderError.isEmpty() ? written.reason : encoderError);

    pngInPlace();
    if (m_options.deleteInput)
        result.problem = removeIfUnchanged(input, readStamp);
    return result;
}

bool PngConverter::writeImage(QIODevice &device, const QImage &image, QString *error)
{
    QImageWriter writer(&device, m_options.outputFormat.toLatin1());
    if (writer.write(image))
        return true;
    *error = writer.errorString();
    return false;
}

} // namespace torven::imgconv
