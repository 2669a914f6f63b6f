#include "screen/software_display.h"

#include "screen/present.h"

namespace tarv {

ComposeResult SoftwareDisplay::compose(Engine& engine) {
    return compose_software(engine);
}

void SoftwareDisplay::present(Engine& engine) {
    if (present_screen(engine, buffer_)) ++presents_;
}

}  // namespace tarv
