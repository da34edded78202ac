/*
 * Draws small pictures from numbers in their address and encodes them as PNG, using zlib for
 * compression and checksums. ImageCache::get matches the path, derives a seed and a size, has
 * pattern or qrPng fill an RGB buffer, and keeps what encodePng returns. Drawing depends on
 * nothing but its arguments, so a picture dropped from the cache comes back identical for the same
 * path and QR text.
 */
#include "images.h"

#include <qrencode.h>
#include <zlib.h>

#include <cstdint>
#include <regex>
#include <vector>

namespace zyn::demo {

namespace {

// Appends the value with its highest byte first, as PNG requires: 120 becomes 00 00 00 78.
void put32(std::string &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xff));
}

// Writes one PNG chunk. The length counts the data alone, while the checksum covers the type and
// the data, which is why those two are joined first. `type` must have four characters.
void chunk(std::string &out, const char *type, const std::string &data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out,
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
}

struct Rgb
{
    uint8_t r, g, b;
};

Rgb colourFor(uint32_t seed, int lightness)
{
    // The product wraps at 32 bits, which spreads neighbouring seeds over different colours. Seed
    // 1 gives 0x9E3779B1, so at lightness 100 the colour is 40+49, 40+121, 60+55, that is (89,
    // 161, 115).
    seed = seed * 2654435761u;
    return {static_cast<uint8_t>(40 + (seed & 0x7f) * lightness / 100),
        static_cast<uint8_t>(40 + ((seed >> 8) & 0x7f) * lightness / 100),
        static_cast<uint8_t>(60 + ((seed >> 16) & 0x7f) * lightness / 100)};
}

// A picture of `w`×`h`: a vertical gradient in the seed's colour, a band, and a few blocks, so each
// address gets its own recognisable image.
std::string pattern(int w, int h, uint32_t seed)
{
    const Rgb top = colourFor(seed, 100);
    const Rgb bottom = colourFor(seed + 7, 40);
    const Rgb accent = colourFor(seed + 13, 160);
    std::string rgb(static_cast<size_t>(w * h * 3), '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Runs from 0 in the top row to 255 in the last; a picture one row high would
            // otherwise divide by zero.
            const int t = h > 1 ? y * 255 / (h - 1) : 0;
            Rgb p {static_cast<uint8_t>((top.r * (255 - t) + bottom.r * t) / 255),
                static_cast<uint8_t>((top.g * (255 - t) + bottom.g * t) / 255),
                static_cast<uint8_t>((top.b * (255 - t) + bottom.b * t) / 255)};
            const bool band = y > h * 6 / 10 && y < h * 7 / 10;
            // A grid of 5 columns and 7 rows, where the seed shifts which diagonal is filled. For
            // a 120 pixel wide poster with seed 1001, the first grid row has its block in column
            // 4, x 96 to 119, as 4 + 0 + 1001 divides by 5.
            const bool block = ((x * 5 / w + y * 7 / h + static_cast<int>(seed)) % 5) == 0 && y < h / 2;
            if (band || block)
                p = accent;
            const size_t i = static_cast<size_t>((y * w + x) * 3);
            rgb[i] = static_cast<char>(p.r);
            rgb[i + 1] = static_cast<char>(p.g);
            rgb[i + 2] = static_cast<char>(p.b);
        }
    }
    return encodePng(w, h, rgb);
}

std::string qrPng(const std::string &text)
{
    // Version 0 lets the library choose the symbol size for the text. On failure it returns null,
    // and a plain pattern stands in so the address still has a picture.
    QRcode *code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return pattern(64, 64, 1);
    constexpr int scale = 6, margin = 4;
    // The white margin is 4 modules on each side: a code 21 modules wide becomes (21 + 8) * 6 =
    // 174 pixels, and its first module starts at pixel 24.
    const int size = (code->width + 2 * margin) * scale;
    std::string rgb(static_cast<size_t>(size * size * 3), static_cast<char>(0xff));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of a module tells dark from light; light ones keep the white the
            // buffer was filled with.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const size_t i
                        = static_cast<size_t>((((y + margin) * scale + dy) * size + (x + margin) * scale + dx) * 3);
                    rgb[i] = rgb[i + 1] = rgb[i + 2] = 0;
                }
        }
    QRcode_free(code);
    return encodePng(size, size, rgb);
}

} // namespace

// `rgb` must hold width * height * 3 bytes, row by row without padding.
std::string encodePng(int width, int height, const std::string &rgb)
{
    std::string raw;
    raw.reserve(static_cast<size_t>((width * 3 + 1) * height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        raw.append(rgb, static_cast<size_t>(y * width * 3), static_cast<size_t>(width * 3));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    // packedSize goes in as the room available and comes out as the bytes written, hence the
    // resize after it.
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.data()),
        static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

std::shared_ptr<const std::string> ImageCache::get(const std::string &path, const std::string &qrText)
{
    {
        // The lock is released while drawing, so one slow picture doesn't hold up the others. Two
        // threads may draw the same path at once; the later one simply replaces the entry.
        std::lock_guard lock(m_mutex);
        if (const auto it = m_cache.find(path); it != m_cache.end())
            return it->second;
    }
    // At most nine digits, so std::stoul can't overflow and the number fits 32 bits.
    static const std::regex poster(R"(poster/(\d{1,9})\.png)"), person(R"(person/(\d{1,9})\.png)"),
        cover(R"(cover/(\d{1,9})\.png)"), logo(R"(logo/(\d{1,9})\.png)"),
        still(R"(still/(\d{1,9})/(\d{1,4})/(\d{1,4})\.png)");
    std::smatch m;
    std::string png;
    if (std::regex_match(path, m, poster))
        png = pattern(120, 180, static_cast<uint32_t>(std::stoul(m[1])));
    else if (std::regex_match(path, m, person))
        png = pattern(96, 96, static_cast<uint32_t>(std::stoul(m[1])) * 31);
    else if (std::regex_match(path, m, cover))
        png = pattern(240, 135, static_cast<uint32_t>(std::stoul(m[1])) * 17);
    else if (std::regex_match(path, m, logo))
        png = pattern(64, 64, static_cast<uint32_t>(std::stoul(m[1])) * 11);
    else if (std::regex_match(path, m, still))
        png = pattern(
            160, 90, static_cast<uint32_t>(std::stoul(m[1]) * 1000 + std::stoul(m[2]) * 50 + std::stoul(m[3])));
    else if (path == "qr.png")
        png = qrPng(qrText);
    else
        return nullptr;
    // Callers share ownership, so a picture still being sent survives a clear of the cache. The
    // key is the path alone, so "qr.png" keeps the text it was first drawn with until then.
    auto shared = std::make_shared<const std::string>(std::move(png));
    std::lock_guard lock(m_mutex);
    if (m_cache.size() > 4000) // addresses are open-ended; keep the cache bounded
        m_cache.clear();
    m_cache[path] = shared;
    return shared;
}

} // namespace zyn::demo
