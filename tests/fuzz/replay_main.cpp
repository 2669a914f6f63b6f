// Replays kept fuzz inputs: test_fuzz_replay <target> <folder> feeds every
// file of the folder, in name order, through the target's entry point, as
// the fuzzer would. A fault shows as the crash or sanitizer report of the
// file named last.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_entries.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: test_fuzz_replay <target> <folder>\n");
        return 2;
    }
    const FuzzEntry* entry = nullptr;
    for (const FuzzEntry& e : kFuzzEntries) {
        if (std::strcmp(e.name, argv[1]) == 0) entry = &e;
    }
    if (!entry) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(argv[2], ec)) {
        if (item.is_regular_file()) files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    if (entry->init) entry->init(&argc, &argv);
    for (const fs::path& file : files) {
        std::printf("%s\n", file.filename().c_str());
        std::fflush(stdout);
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // Never a null pointer, even for an empty input, as from the fuzzer.
        const uint8_t none = 0;
        entry->one(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf("%zu inputs of %s replayed\n", files.size(), argv[1]);
    return 0;
}
