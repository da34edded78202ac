/*
 * Writes and reads the fixed trailer that ends an update package. Decoding starts from the file's
 * end: the marker and the two numbers come first, and each is range-checked before the stamp and
 * ZIP positions are worked out from it.
 */
#include "update/package_format.h"

#include <QStringDecoder>
#include <QtEndian>

namespace zyn::update {

QByteArray encodeTrailer(qint32 stampSize, qint64 zipOffset)
{
    // The buffer starts uninitialised; 4 + 8 + 8 bytes fill all 20.
    QByteArray out(kTrailerSize, Qt::Uninitialized);
    qToLittleEndian<qint32>(stampSize, out.data());
    qToLittleEndian<qint64>(zipOffset, out.data() + 4);
    std::copy_n(kPackageMarker, kMarkerSize, out.data() + 12);
    return out;
}

qint32 readLe32(const char *bytes)
{
    return qFromLittleEndian<qint32>(bytes);
}

qint64 readLe64(const char *bytes)
{
    return qFromLittleEndian<qint64>(bytes);
}

QString corruptPackageText(const QString &what)
{
    return QStringLiteral("Пакет обновления повреждён (%1)").arg(what);
}

std::optional<PackageLayout> decodePackageEnd(QByteArrayView end, qint64 length, QString *error)
{
    const auto corrupt = [error](const char *what) {
        if (error)
            *error = corruptPackageText(QString::fromUtf8(what));
        return std::nullopt;
    };
    if (length < kMinPackageSize || end.size() < kTrailerSize)
        return corrupt("слишком короткий");
    const QByteArrayView trailer = end.last(kTrailerSize);
    if (trailer.last(kMarkerSize) != QByteArrayView(kPackageMarker, kMarkerSize))
        return corrupt("нет маркера ZYNPKG1");
    PackageLayout layout;
    layout.stampSize = readLe32(trailer.data());
    layout.zipOffset = readLe64(trailer.data() + 4);
    // Checked before any arithmetic uses it; the limit also keeps the stamp within the
    // kPackageEndSize bytes a caller passes.
    if (layout.stampSize < 1 || layout.stampSize > kMaxStampSize)
        return corrupt("stamp");
    if (layout.zipOffset < 0 || layout.zipOffset >= length)
        return corrupt("zip offset");
    // For a length of 1000, a stamp of 10 and a ZIP at 100, the stamp begins at 970 and the ZIP
    // has 870 bytes.
    layout.stampPos = length - kTrailerSize - layout.stampSize;
    if (layout.stampPos < layout.zipOffset)
        return corrupt("stamp pos");
    // A caller that passed fewer bytes than the stamp needs gets the stamp refused, never a read
    // outside `end`.
    if (end.size() < kTrailerSize + layout.stampSize)
        return corrupt("stamp");
    // Stateless makes a character cut off at the stamp's end an error instead of keeping it for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    layout.stamp = utf8.decode(end.sliced(end.size() - kTrailerSize - layout.stampSize, layout.stampSize));
    if (utf8.hasError())
        return corrupt("stamp");
    layout.zipSize = layout.stampPos - layout.zipOffset;
    if (layout.zipSize == 0)
        return corrupt("пустой zip");
    return layout;
}

} // namespace zyn::update
