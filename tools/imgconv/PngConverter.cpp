// SPDX-License-Identifier: GPL-3.0-or-later

#include "PngConverter.h"

#include "ColorReducer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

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
    const QByteArray content = inputFile.readAll();
    inputFile.close();
    QBuffer buffer;
    buffer.setData(content);
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    if (picture.isNull())
        return fail(Kind::ReadFailed, input, reader.errorString());

    const ReducedImage reduced =
        ColorReducer(m_options.maxColors, m_options.transparentColor).reduce(picture);
    if (reduced.image.isNull())
        return fail(Kind::ReduceFailed, input, reduced.error);

    QSaveFile file(result.outputPath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(Kind::WriteFailed, result.outputPath, file.errorString());
    QString error;
    if (!writeImage(file, reduced.image, &error)) {
        file.cancelWriting();
        return fail(Kind::WriteFailed, result.outputPath, error);
    }
    if (!unchanged(inputFile, content)) {
        file.cancelWriting();
        return fail(Kind::InputChanged, input,
                    QStringLiteral("the file changed while it was converted; it is left as it is"));
    }
    if (!file.commit())
        return fail(Kind::WriteFailed, result.outputPath, file.errorString());

    if (m_options.deleteInput && !inputFile.remove())
        return fail(Kind::DeleteFailed, input, inputFile.errorString());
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
