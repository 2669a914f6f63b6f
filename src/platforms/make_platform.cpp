/*
 * Starts the headless platform with its input file loaded when asked, otherwise an SDL window,
 * returning null with error set when either fails.
 */
#include "platforms/make_platform.h"

#include "platforms/headless/headless_platform.h"
#include "platforms/sdl/sdl_platform.h"

namespace tarv {

std::unique_ptr<Platform> make_platform(const PlatformOptions& options, std::string& error) {
    if (options.headless) {
        auto headless = std::make_unique<HeadlessPlatform>(options);
        if (!options.input_file.empty() && !headless->load_input(options.input_file, error))
            return nullptr;
        return headless;
    }
    auto sdl = std::make_unique<SdlPlatform>(options);
    if (!sdl->init(error)) {
        error = "cannot open a window; run with --headless (" + error + ")";
        return nullptr;
    }
    return sdl;
}

}  // namespace tarv
