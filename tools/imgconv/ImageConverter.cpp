/*
 * Converts one picture file: the output path is derived beside the input, the input must exist and
 * be a regular file, and the output must not resolve to the input. The picture is decoded by
 * content, its colours reduced by ColorReducer, written through a QSaveFile and, with deleteInput,
 * the input removed. Every early return carries the computed outputPath plus one problem.
 */
#include "ImageConverter.h"

#include "ColorReducer.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace torven::imgconv {

using Kind = ConvertProblem::Kind;

QString ImageConverter::outputPathFor(const QString &inputPath, const QString &format)
{
    // Index just past the last slash, or 0 when there is none.
    const qsizetype nameStart = inputPath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = inputPath.lastIndexOf(QLatin1Char('.'));
    // A dot only counts inside the file name: "dir.v2/shot" keeps its whole length and becomes
    // "dir.v2/shot.png", while "a/pass1.bmp" cuts at 7 and becomes "a/pass1.png".
    const qsizetype end = dot >= nameStart ? dot : inputPath.size();
    return inputPath.left(end) + QLatin1Char('.') + format;
}

ConvertResult ImageConverter::convert()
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
    // Canonical paths resolve links and "..", so a link named like the output that points at the
    // input is caught too.
    if (outputInfo.exists() && outputInfo.canonicalFilePath() == inputInfo.canonicalFilePath())
        return fail(Kind::OutputIsInput, input,
                    QStringLiteral("the output would replace the input"));

    QImageReader reader(input);
    // The format comes from the bytes, so a misnamed file still decodes.
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return fail(Kind::ReadFailed, input, reader.errorString());

    const ReducedImage reduced =
        ColorReducer(m_options.maxColors, m_options.transparentColor).reduce(picture);
    if (reduced.image.isNull())
        return fail(Kind::ReduceFailed, input, reduced.error);

    // QSaveFile writes aside and replaces the output only on commit, so a failed write leaves any
    // older output as it was.
    QSaveFile file(result.outputPath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(Kind::WriteFailed, result.outputPath, file.errorString());
    QString error;
    if (!writeImage(file, reduced.image, &error)) {
        file.cancelWriting();
        return fail(Kind::WriteFailed, result.outputPath, error);
    }
    if (!file.commit())
        return fail(Kind::WriteFailed, result.outputPath, file.errorString());

    // Reached only after a successful commit, so the input is never removed without its converted
    // copy.
    if (m_options.deleteInput) {
        QFile inputFile(input);
        if (!inputFile.remove())
            return fail(Kind::DeleteFailed, input, inputFile.errorString());
    }
    return result;
}

bool ImageConverter::writeImage(QIODevice &device, const QImage &image, QString *error)
{
    QImageWriter writer(&device, m_options.outputFormat.toLatin1());
    if (writer.write(image))
        return true;
    *error = writer.errorString();
    return false;
}

} // namespace torven::imgconv
