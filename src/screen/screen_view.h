// What the screen's functions work on: the frame store, the screen and text
// state, the platform, the playing movie, the script machine (for its fault
// reports and the flag telling that scripts ran), the trace, and the
// services of the window around the screen. The program makes one over its
// own state; it holds references only, so it is passed around freely.
#pragma once

namespace tarv {

class MoviePlayer;
class Platform;
class ScreenServices;
class Trace;
struct FrameStore;
struct ScreenState;
struct TextState;
struct VmState;

struct ScreenView {
    Platform& platform;
    FrameStore& frames;
    ScreenState& screen;
    TextState& text;
    MoviePlayer& movie;
    VmState& vm;
    Trace& trace;
    ScreenServices& services;
};

}  // namespace tarv
