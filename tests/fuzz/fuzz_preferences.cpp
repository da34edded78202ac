// Arbitrary bytes as the preference file: the reader keeps what it can read and drops the rest, and
// what it keeps writes and reads back to the same file text.

#include "data/prefs/typed_store.h"
#include "fuzz_check.h"

#include <cstdint>

using namespace zyn;
using zyn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto values = TypedStore::parse(bytes);
    if (!values)
        return 0;
    const QByteArray written = TypedStore::serialize(*values);
    const auto reread = TypedStore::parse(written);
    check(reread.has_value(), "a written file reads back");
    check(reread->size() == values->size(), "every value reads back");
    check(TypedStore::serialize(*reread) == written, "a written file reads back to the same text");
    return 0;
}
