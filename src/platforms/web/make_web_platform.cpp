// The platform chooser of the browser build: headless (the virtual clock,
// for tests and automation) or the page.
#include "platforms/headless/headless_platform.h"
#include "platforms/make_platform.h"
#include "platforms/web/web_platform.h"

namespace tarv {

std::unique_ptr<Platform> make_platform(const PlatformOptions& options, std::string& error) {
    if (options.headless) {
        auto headless = std::make_unique<HeadlessPlatform>(options);
        if (!options.input_file.empty() && !headless->load_input(options.input_file, error))
            return nullptr;
        return headless;
    }
    return std::make_unique<WebPlatform>(options);
}

}  // namespace tarv
