// Arbitrary bytes as the end of an update package: the trailer and stamp reader must refuse what
// does not describe a stamp and a non-empty ZIP inside the file, with the installer's text, and must
// give back what the package builder's trailer says.

#include "fuzz_check.h"
#include "update/package_format.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

using namespace zyn::update;
using zyn::fuzz::check;

namespace {

const QString kCorruptPrefix = corruptPackageText(QString()).chopped(1);

// What every answer of the reader must satisfy, whatever it was given.
void checkAnswer(const std::optional<PackageLayout> &layout, const QString &error, qint64 length)
{
    if (!layout) {
        check(error.startsWith(kCorruptPrefix) && error.endsWith(u')'), "refusal text");
        return;
    }
    check(layout->stampSize >= 1 && layout->stampSize <= kMaxStampSize, "stamp size");
    check(layout->zipOffset >= 0 && layout->zipSize >= 1, "zip bounds");
    check(layout->stampPos == layout->zipOffset + layout->zipSize, "stamp follows the zip");
    check(layout->stampPos + layout->stampSize + kTrailerSize == length, "trailer ends the file");
}

// The input as a whole package file, and as the last bytes of a longer one.
void readAsFile(QByteArrayView bytes)
{
    const qint64 length = bytes.size();
    const QByteArrayView end = bytes.last(std::min<qint64>(length, kPackageEndSize));
    QString error;
    const auto layout = decodePackageEnd(end, length, &error);
    checkAnswer(layout, error, length);
    if (layout) {
        // The stamp is the text just before the trailer; a leading byte order mark is dropped.
        const QByteArray stored = bytes.sliced(layout->stampPos, layout->stampSize).toByteArray();
        const QByteArray text = layout->stamp.toUtf8();
        check(text == stored || (stored.startsWith("\xEF\xBB\xBF") && text == stored.mid(3)), "stamp text");
    }

    // The same end bytes behind an unseen prefix: only the offsets may change.
    if (bytes.size() > 4) {
        const qint64 longer = length + (readLe32(bytes.data()) & 0x7fffffff);
        QString longerError;
        const auto moved = decodePackageEnd(end, longer, &longerError);
        checkAnswer(moved, longerError, longer);
    }
}

// A trailer the builder writes for a stamp taken from the input reads back as written.
void roundTrip(QByteArrayView bytes)
{
    if (bytes.size() < 3)
        return;
    const auto byte = [&bytes](qsizetype i) { return quint8(bytes[i]); };
    const qint32 stampSize = std::clamp<qint32>((byte(0) << 8 | byte(1)) % (kMaxStampSize + 1), 1, kMaxStampSize);
    const qint64 zipSize = 1 + byte(2);
    const QByteArrayView rest = bytes.sliced(3);
    const QByteArray stamp
        = rest.first(std::min<qsizetype>(rest.size(), stampSize)).toByteArray().leftJustified(stampSize, 'v');
    const qint64 zipOffset = rest.size() > stampSize ? qint64(rest.size() - stampSize) * 977 : 0;

    const QByteArray end = stamp + encodeTrailer(stampSize, zipOffset);
    check(end.size() == stampSize + kTrailerSize, "trailer size");
    const qint64 length = zipOffset + zipSize + stampSize + kTrailerSize;
    QString error;
    const auto layout = decodePackageEnd(end, length, &error);
    // Read whole, the byte order mark kept as a character; the reader drops a leading one.
    QStringDecoder whole(
        QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString text = whole.decode(stamp);
    if (whole.hasError()) {
        check(!layout && error == corruptPackageText(QStringLiteral("stamp")), "stamp not UTF-8 refused");
        return;
    }
    check(layout.has_value(), "a built trailer reads back");
    check(layout->stampSize == stampSize && layout->zipOffset == zipOffset && layout->zipSize == zipSize,
        "trailer values");
    check(layout->stamp == text || (text.startsWith(QChar(0xFEFF)) && layout->stamp == text.mid(1)), "stamp value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readAsFile(bytes);
    roundTrip(bytes);
    return 0;
}
