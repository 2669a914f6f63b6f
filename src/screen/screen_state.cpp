/*
 * Each new screen state gets the software back-end, so display is set from the start.
 */
#include "screen/screen_state.h"

#include "screen/software_display.h"

namespace tarv {

ScreenState::ScreenState() : display(std::make_unique<SoftwareDisplay>()) {}

ScreenState::~ScreenState() = default;

}  // namespace tarv
