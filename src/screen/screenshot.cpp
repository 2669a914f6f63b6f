/*
 * Saves the platform's last presented picture as a PNG named by local time under the user folder's
 * screenshots folder, and reports the path.
 */
#include "screen/screenshot.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/png.h"
#include "common/trace.h"
#include "platform/platform.h"

namespace tarv {

std::filesystem::path save_player_screenshot(Platform& platform, Trace& trace,
                                             const std::filesystem::path& user_folder) {
    namespace fs = std::filesystem;
    int w = 0, h = 0;
    const std::vector<uint32_t>& pixels = platform.presented_image(w, h);
    // When nothing has been presented, or there are fewer pixels than w x h, the result is an
    // empty path.
    if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) return {};
    const fs::path folder = user_folder / "screenshots";
    std::error_code ec;
    // The error-code form does not throw; success is judged by the write below.
    fs::create_directories(folder, ec);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path file = folder / (std::string(stamp) + ".png");
    // A name that is taken gets -2, -3 and so on; the search stops at -999.
    for (int n = 2; fs::exists(file, ec) && n < 1000; ++n) {
        file = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
    }
    if (!write_png(file, pixels.data(), w, h, w, false)) {
        std::fprintf(stderr, "tarv: cannot write the screenshot %s\n", file.string().c_str());
        return {};
    }
    std::fprintf(stderr, "tarv: screenshot saved to %s\n", file.string().c_str());
    trace.event("screenshot", "\"path\":" + json_quote(file.string()));
    return file;
}

}  // namespace tarv
