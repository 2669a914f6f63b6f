// Counts the allocations one thread makes between start() and stop(): this
// test program replaces the global operator new to do so.
#pragma once

namespace tarv::alloc_counter {

void start();
// Stops counting; the allocations made since start().
int stop();

}  // namespace tarv::alloc_counter
