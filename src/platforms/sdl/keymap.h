// The one table between SDL scancodes and Windows virtual-key codes.
#pragma once

#include <SDL.h>

#include <vector>

namespace tarv {

// The virtual-key code a key event reports (left and right modifiers report
// the generic VK_SHIFT, VK_CONTROL, VK_MENU); 0 for keys without one.
int vk_from_scancode(SDL_Scancode scancode);

// Every scancode whose key state answers for `vk` (both shift keys for
// VK_SHIFT, only the left one for VK_LSHIFT).
std::vector<SDL_Scancode> scancodes_for_vk(int vk);

}  // namespace tarv
