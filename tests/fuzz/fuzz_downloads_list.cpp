// Arbitrary bytes as the download list file. Reading may fail only with the JSON library's own
// error or the named "not a number" one (the manager then keeps the file aside and starts empty);
// every list it reads must write and read back to the same text.

#include "data/downloads/download_entry.h"
#include "fuzz_check.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

using namespace zyn;
using zyn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<DownloadEntry> entries;
    try {
        entries = DownloadEntry::decodeList(bytes);
    } catch (const nlohmann::json::exception &) {
        return 0;
    } catch (const std::invalid_argument &) {
        return 0;
    }
    const std::string written = DownloadEntry::encodeList(entries);
    const QByteArray writtenBytes = QByteArray::fromStdString(written);
    const QList<DownloadEntry> reread = DownloadEntry::decodeList(writtenBytes);
    check(reread.size() == entries.size(), "every entry reads back");
    check(DownloadEntry::encodeList(reread) == written, "a written list reads back to the same text");
    return 0;
}
