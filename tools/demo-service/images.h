#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zyn::demo {

// Small generated PNG pictures (posters, photos, stills, covers, logos, the QR code), made on first
// request from their address and kept.
class ImageCache
{
public:
    // The PNG for an image path below "/img/" (e.g. "poster/1001.png"), or nullptr when the path
    // names no picture. `qrText` is what the QR picture encodes.
    std::shared_ptr<const std::string> get(const std::string &path, const std::string &qrText);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const std::string>> m_cache;
};

// Encodes 8-bit RGB pixels (width × height × 3 bytes) as PNG.
[[nodiscard]] std::string encodePng(int width, int height, const std::string &rgb);

} // namespace zyn::demo
