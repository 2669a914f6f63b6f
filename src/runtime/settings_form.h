// The settings dialog handed to a platform that shows it with its own
// controls (Platform::settings_form), in the player's language.
#pragma once

#include "platform/platform.h"

namespace tarv {

struct Engine;
struct SettingsDialogModel;

// Offers the dialog of `model` to the platform. On start, `model` holds the
// player's choices; not_handled when the platform has no controls of its
// own (the engine then draws the dialog).
SettingsAnswer settings_on_platform(Engine& engine, SettingsDialogModel& model);

}  // namespace tarv
