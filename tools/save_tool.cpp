// tarvkit save: script save files. `decode` turns an encoded file into its
// plain bytes, `encode` does the reverse, and `dump` lists the array records
// a file holds, slot by slot.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/sjis.h"
#include "files/array_record.h"
#include "files/save_buffer.h"
#include "tool_commands.h"

using namespace tarv;

namespace tarvkit {
namespace {

const char kSaveHelp[] =
    "usage: tarvkit save decode FILE -o OUT\n"
    "       tarvkit save encode FILE -o OUT\n"
    "       tarvkit save dump FILE [--encoded] [--offset N]\n"
    "\n"
    "decode  writes the plain bytes of an encoded save file.\n"
    "encode  writes a plain file in the encoded form.\n"
    "dump    lists the array records stored back to back in FILE, from the\n"
    "        start or from byte N of its plain bytes: the shape of each, then\n"
    "        every slot with its type and value, texts converted to UTF-8.\n"
    "        FILE is read as plain bytes unless --encoded is given, in which\n"
    "        case it is decoded first.\n";

// Arrays a save can hold in practice stay far below this; a bigger claim is
// a damaged or foreign file.
constexpr int64_t kMaxDumpSlots = int64_t(1) << 24;

// Prints the message under the tool's prefix and returns exit status 1.
int fail(const std::string& message) {
    std::fprintf(stderr, "tarvkit save: %s\n", message.c_str());
    return 1;
}

// The final return covers values outside the listed cases.
const char* decode_problem(DecodeStatus s) {
    switch (s) {
        case DecodeStatus::ok:
            return "ok";
        case DecodeStatus::empty:
            return "the encoded file holds no data";
        case DecodeStatus::corrupt:
            return "not a valid encoded file (damaged or cut short)";
        case DecodeStatus::too_large:
            return "the encoded file is too large to read back";
    }
    return "unreadable";
}

bool read_input(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    if (read_whole_file(path, out)) return true;
    error = path + ": cannot read the file";
    return false;
}

// Any `WriteResult` other than ok counts as failure.
int write_output(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (write_file_safely(path, bytes.data(), bytes.size()) != WriteResult::ok)
        return fail(path + ": cannot write the file");
    return 0;
}

int decode_main(const Args& args) {
    std::string in, out, error;
    // `args` still holds the action word at index 0, so the input and output are looked for from
    // index 1; a usage error here exits with 1, not 2.
    if (!parse_in_out(args, 1, in, out, error, "the save file to decode"))
        return fail("decode: " + error);
    std::vector<uint8_t> file, plain;
    if (!read_input(in, file, error)) return fail(error);
    const DecodeStatus s = decode_save(file, plain);
    if (s != DecodeStatus::ok) return fail(in + ": " + decode_problem(s));
    return write_output(out, plain);
}

int encode_main(const Args& args) {
    std::string in, out, error;
    if (!parse_in_out(args, 1, in, out, error, "the file to encode"))
        return fail("encode: " + error);
    std::vector<uint8_t> plain;
    if (!read_input(in, plain, error)) return fail(error);
    // Encoding has no failure case here; only writing the output can fail.
    return write_output(out, encode_save(plain));
}

// Maps the stored slot tags to names; any other tag gives nullptr and `print_slot` shows it as a
// raw number.
const char* tag_name(int32_t tag) {
    switch (tag) {
        case -1:
            return "empty";
        case 1:
            return "int";
        case 2:
            return "real";
        case 3:
            return "string";
        case 4:
            return "variable";
        case 6:
            return "label";
        case 8:
            return "label-diff";
    }
    return nullptr;
}

// A string slot's text as one readable line: cut at its first zero,
// converted to UTF-8, with quotes, backslashes and control bytes escaped.
std::string shown_text(const std::string& stored) {
    // `find` gives npos when there is no zero, and `substr` then keeps the whole text.
    const std::string text = utf8_from_sjis(stored.substr(0, stored.find('\0')));
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

void print_slot(size_t index, const RecordSlot& slot) {
    std::printf("  [%zu] ", index);
    const char* name = tag_name(slot.tag);
    if (!name) {
        std::printf("tag %" PRId32 "\n", slot.tag);
        return;
    }
    std::printf("%s", name);
    // A real slot's 4-byte word is reinterpreted as a float; 9 significant digits are enough to
    // print any float so that it reads back exactly.
    if (slot.tag == 2) {
        float f;
        std::memcpy(&f, &slot.word, 4);
        std::printf(" %.9g", double(f));
    } else if (slot.tag == 3) {
        // The size shown is the stored size, which counts the final zero when the text has one.
        const bool terminated = !slot.text.empty() && slot.text.back() == '\0';
        std::printf(" %s (size %zu%s)", shown_text(slot.text).c_str(), slot.text.size(),
                    terminated ? ", zero included" : "");
    } else if (slot.tag != -1) {
        std::printf(" %" PRId32, int32_t(slot.word));
    }
    std::printf("\n");
}

int dump_main(const Args& args) {
    std::string in, error;
    bool encoded = false;
    int64_t offset = 0;
    // Starts at 1 to pass over the "dump" action word.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--encoded") {
            encoded = true;
        } else if (args[i] == "--offset" && i + 1 < args.size()) {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal, so "0x10" is 16;
            // trailing characters or a negative value are rejected.
            offset = std::strtoll(args[++i].c_str(), &end, 0);
            if (*end || offset < 0) return fail("--offset needs a byte count");
        } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
            in = args[i];
        } else {
            return fail("dump needs FILE [--encoded] [--offset N]");
        }
    }
    if (in.empty()) return fail("dump needs FILE [--encoded] [--offset N]");
    std::vector<uint8_t> file;
    if (!read_input(in, file, error)) return fail(error);
    SaveBuffer b;
    if (encoded) {
        const DecodeStatus s = decode_save(file, b.data);
        if (s != DecodeStatus::ok) return fail(in + ": " + decode_problem(s));
    } else {
        b.data = std::move(file);
    }
    // The size is set only after `data` is filled from either source.
    b.size = int64_t(b.data.size());
    // An offset equal to the size passes this check and is then refused as having no record to
    // show.
    if (offset > b.size) return fail(in + ": the offset lies past the end");
    b.pos = offset;
    if (at_end(b)) return fail(in + ": no array record to show");
    // Records are read back to back from the offset until the end, numbered from 0.
    for (int n = 0; !at_end(b); ++n) {
        const int64_t start = b.pos;
        ArrayRecord record;
        const RecordStatus s = read_array_record(b, record, kMaxDumpSlots);
        if (s == RecordStatus::too_large)
            return fail(in + ": the record at byte " + std::to_string(start) +
                        " claims too many slots");
        // The count is recomputed from the dimensions, so for a record that was cut short it can
        // exceed the number of slots printed.
        const int64_t slots = record_slot_count(record.dim1, record.dim2, kMaxDumpSlots);
        std::printf("record %d at byte %" PRId64 ": dim1 %" PRId32, n, start, record.dim1);
        // dim2 is shown only when dim1 is negative.
        if (record.dim1 < 0) std::printf(" dim2 %" PRId32, record.dim2);
        std::printf(", %" PRId64 " slot%s\n", slots, slots == 1 ? "" : "s");
        for (size_t i = 0; i < record.slots.size(); ++i) print_slot(i, record.slots[i]);
        // Flushed so that the slots already printed reach stdout before any error message on
        // stderr.
        std::fflush(stdout);
        // A record that was cut short still has the slots read so far printed; the dump then stops
        // with status 1.
        if (s == RecordStatus::truncated)
            return fail(in + ": the record at byte " + std::to_string(start) +
                        " is cut short after " + std::to_string(record.slots.size()) + " slots");
    }
    return 0;
}

}  // namespace

// With no arguments the help goes to stderr with status 2; with a help flag as the first argument
// it goes to stdout with status 0.
int save_main(const Args& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kSaveHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "decode") return decode_main(args);
    if (args[0] == "encode") return encode_main(args);
    if (args[0] == "dump") return dump_main(args);
    std::fprintf(stderr, "tarvkit save: unknown action '%s'\n", args[0].c_str());
    std::fputs(kSaveHelp, stderr);
    return 2;
}

}  // namespace tarvkit
