#include "update/package_format.h"

#include <QtEndian>

namespace zyn::update {

QByteArray encodeTrailer(qint32 stampSize, qint64 zipOffset)
{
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

} // namespace zyn::update
