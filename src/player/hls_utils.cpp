/*
 * Spots HLS addresses by searching the whole text, so "x.M3U8?t=1" counts too.
 */
#include "player/hls_utils.h"

namespace zyn {

bool isHlsUrl(const QString &address)
{
    return address.contains(u".m3u8", Qt::CaseInsensitive);
}

} // namespace zyn
