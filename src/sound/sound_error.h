// What a sound operation can fail with, and the result names the sound
// error messages end with.
#pragma once

namespace tarv {

enum class SoundError {
    none,
    allocated,
    control_unavailable,
    invalid_param,
    invalid_call,
    generic,
    priority_level_needed,
    out_of_memory,
    bad_format,
    unsupported,
    no_driver,
    already_initialized,
    no_aggregation,
    buffer_lost,
    other_app_has_priority,
    uninitialized,
    unknown,
};

// The name shown for `error`, ending in a newline ("UNKNOWN\n" for none).
const char* sound_error_name(SoundError error);

}  // namespace tarv
