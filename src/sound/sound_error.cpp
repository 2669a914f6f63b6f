/*
 * Maps each SoundError to the name that ends a sound error message, always with a trailing
 * newline. none and unknown share the "UNKNOWN\n" fallback.
 */
#include "sound/sound_error.h"

namespace tarv {

const char* sound_error_name(SoundError error) {
    // There is no default case. Every named error returns its own string here, and anything else
    // falls through to the fallback below.
    switch (error) {
        case SoundError::allocated:
            return "DSERR_ALLOCATED\n";
        case SoundError::control_unavailable:
            return "DSERR_CONTROLUNAVAIL\n";
        case SoundError::invalid_param:
            return "DSERR_INVALIDPARAM\n";
        case SoundError::invalid_call:
            return "DSERR_INVALIDCALL\n";
        case SoundError::generic:
            return "DSERR_GENERIC\n";
        case SoundError::priority_level_needed:
            return "DSERR_PRIOLEVELNEEDED\n";
        case SoundError::out_of_memory:
            return "DSERR_OUTOFMEMORY\n";
        case SoundError::bad_format:
            return "DSERR_BADFORMAT\n";
        case SoundError::unsupported:
            return "DSERR_UNSUPPORTED\n";
        case SoundError::no_driver:
            return "DSERR_NODRIVER\n";
        case SoundError::already_initialized:
            return "DSERR_ALREADYINITIALIZED\n";
        case SoundError::no_aggregation:
            return "DSERR_NOAGGREGATION\n";
        case SoundError::buffer_lost:
            return "DSERR_BUFFERLOST\n";
        case SoundError::other_app_has_priority:
            return "DSERR_OTHERAPPHASPRIO\n";
        case SoundError::uninitialized:
            return "DSERR_UNINITIALIZED\n";
        // These break rather than return, so they reach the same "UNKNOWN\n" as any value outside
        // the enum.
        case SoundError::none:
        case SoundError::unknown:
            break;
    }
    return "UNKNOWN\n";
}

}  // namespace tarv
