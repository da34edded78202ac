#include "core/byte_sizes.h"

namespace zyn {

QString formatBytes(qint64 n)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (n < kb)
        return QString::number(n) + QStringLiteral(" B");
    if (n < mb)
        return QString::number(double(n) / kb, 'f', 1) + QStringLiteral(" KB");
    if (n < gb)
        return QString::number(double(n) / mb, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(n) / gb, 'f', 2) + QStringLiteral(" GB");
}

} // namespace zyn
