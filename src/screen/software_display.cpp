/*
 * Software back-end: compose hands off to compose_software, and present counts each present_screen
 * call that succeeds.
 */
#include "screen/software_display.h"

#include "screen/present.h"

namespace tarv {

ComposeResult SoftwareDisplay::compose(const ScreenView& view) {
    return compose_software(view);
}

void SoftwareDisplay::present(const ScreenView& view) {
    if (present_screen(view, buffer_)) ++presents_;
}

}  // namespace tarv
