// The browser's bench page (index.html?bench=1): times the workloads that
// the native benchmarks time, inside the page's own engine program, so the
// script machine and the composition run exactly as compiled for the page.
// The page sets the rates beside the native figures.
#include <emscripten.h>

#include "workloads.h"

namespace {

using namespace tarv::bench;

// How often per second `work` runs, over at least `seconds` of wall time
// (the page has one thread: its wall time is its processor time, give or
// take what else the machine runs). A second of untimed runs first lets the
// browser finish compiling the hot code with its optimising tier.
template <class Work>
double rate(double seconds, Work work) {
    for (const double warm = emscripten_get_now(); emscripten_get_now() - warm < 1000.0;) work();
    int count = 0;
    const double start = emscripten_get_now();
    double now = start;
    do {
        work();
        ++count;
        now = emscripten_get_now();
    } while (now - start < seconds * 1000.0);
    return count / ((now - start) / 1000.0);
}

}  // namespace

// 0: the script machine's arithmetic loop, in millions of loop iterations
// a second; 1: the full composition, in frames a second. Negative when the
// workload could not run.
extern "C" EMSCRIPTEN_KEEPALIVE double tarv_web_bench(int which, double seconds) {
    if (which == 0) {
        Script script(kArithmetic, true);
        if (!script.ok) return -1;
        constexpr int kLoops = 200000;  // one step per loop, as the native benchmark runs it
        bool ok = script.run(300);
        const double runs = rate(seconds, [&] { ok = script.run(kLoops) && ok; });
        return ok ? runs * kLoops / 1e6 : -1;
    }
    if (which == 1) {
        ComposeScene scene;
        return rate(seconds, [&] { scene.full(); });
    }
    return -1;
}
