// Chooses and starts the platform a run asks for: headless (with its input
// file loaded) or an SDL window.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/platform_options.h"

namespace tarv {

// Null with a one-line reason when the platform cannot start (no display,
// an unreadable or malformed input file).
std::unique_ptr<Platform> make_platform(const PlatformOptions& options, std::string& error);

}  // namespace tarv
