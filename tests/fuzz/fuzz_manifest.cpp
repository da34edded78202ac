// Arbitrary bytes as an update package's manifest: the reader must refuse anything that is not a
// well-formed manifest with its reason, and what it accepts must write back to the same canonical
// bytes, which read again to the same manifest.

#include "fuzz_check.h"
#include "update/package_manifest.h"

#include <cstdint>

using namespace zyn::update;
using zyn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto manifest = PackageManifest::decode(bytes, &error);
    if (!manifest) {
        check(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    for (qsizetype i = 1; i < manifest->entries.size(); ++i)
        check(manifest->entries[i - 1].path < manifest->entries[i].path, "entries sorted, one per path");
    for (const ManifestEntry &entry : manifest->entries) {
        check(entry.sha256.size() == 32 && entry.size >= 0, "entry values");
        check(!isManifestFile(entry.path), "the manifest does not list itself");
        const ManifestEntry *found = manifest->find(entry.path);
        check(found && found->path == entry.path, "every entry is found by its path");
    }
    const QByteArray written = manifest->encode();
    QString again;
    const auto reread = PackageManifest::decode(written, &again);
    check(reread.has_value(), "a written manifest reads back");
    check(reread->encode() == written, "canonical bytes are stable");
    check(reread->stamp == manifest->stamp && reread->versionCode == manifest->versionCode
            && reread->entries.size() == manifest->entries.size(),
        "round trip values");
    return 0;
}
