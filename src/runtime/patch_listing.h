// `tarv --list-patched`: what the patch folders of a game replace, printed
// without starting the game.
#pragma once

#include <cstdio>

namespace tarv {

struct CommandLine;

// One line per patch file: the file, the data path it answers and what it
// replaces (a loose file, an archive entry, nothing, or nothing because an
// earlier folder has the same name), tab-separated. Returns the exit status.
int print_patched_files(const CommandLine& cl, std::FILE* out);

}  // namespace tarv
