// The timed input file of headless runs, one event a line:
//   <ms> move X Y          <ms> wheel N        <ms> key VK down|up
//   <ms> down left|right|middle                <ms> text UTF8
//   <ms> up left|right|middle                  <ms> close
//   <ms> hwheel N
// Empty lines and lines starting with '#' are skipped. Events are applied in
// time order; events of the same time keep their order in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarv {

struct ScriptedInput {
    uint64_t time_ms = 0;
    PlatformEvent event;
};

// Parses a whole input file. On a bad line, false with `error` naming the
// line ("line 3: ...").
bool parse_input_script(std::string_view text, std::vector<ScriptedInput>& out, std::string& error);

}  // namespace tarv
