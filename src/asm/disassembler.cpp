/*
 * Prints an object image as assembly text. Disassembler::run first cuts the image into items with
 * find_image_items, then gives names to the operand targets that land on item starts. It then
 * prints each item in offset order, with a label line first where one exists. Runs of stray bytes
 * become .byte lines, records become .str literals through format_string_literal, and instructions
 * are written according to their opcode's operand kind. finish_line pads each line to a display
 * column and, when comments are enabled, appends the offset and leading bytes. The escaping in
 * format_string_literal and append_text follows the rules encode_string_literal reads.
 */
#include "asm/disassembler.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "asm/image_items.h"
#include "common/sjis.h"
#include "vm/opcode_info.h"

namespace tarv {
namespace {

// Combines up to four bytes, low byte first.
uint32_t read_le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

std::string hex_byte(uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    return buf;
}

// Only '{' is escaped among the braces: the encoder treats a lone '}' as plain text, but '{' would
// open an embed.
void append_escaped(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        if (c == '\\' || c == '"' || c == '{') out += '\\';
        out += c;
    }
}

// Printable Shift_JIS text: as UTF-8 when it converts there and back
// unchanged, character by character otherwise, \xHH for what does not.
void append_text(std::string& out, std::string_view run) {
    auto converts = [](std::string_view bytes, std::string& utf8) {
        utf8 = utf8_from_sjis(bytes);
        return sjis_from_utf8(utf8) == bytes;
    };
    std::string utf8;
    if (converts(run, utf8)) {
        append_escaped(out, utf8);
        return;
    }
    for (size_t k = 0; k < run.size();) {
        // A lead byte with a following byte is tried as a two-byte character. On failure only the
        // first byte becomes \xHH, and the next attempt starts one byte later.
        const size_t len =
            is_sjis_lead(static_cast<unsigned char>(run[k])) && k + 1 < run.size() ? 2 : 1;
        if (converts(run.substr(k, len), utf8)) {
            append_escaped(out, utf8);
            k += len;
        } else {
            out += hex_byte(static_cast<uint8_t>(run[k]));
            ++k;
        }
    }
}

bool four_digits(const uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// ",width[,flag[,filler]]" of the width embeds, shortest form first.
std::string width_fields(const uint8_t* p) {
    const auto width = static_cast<int32_t>(read_le(p, 4));
    const uint32_t filler = read_le(p + 4, 4);
    const auto flag = static_cast<int32_t>(read_le(p + 8, 4));
    std::string s = "," + std::to_string(width);
    if (filler != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%X", filler);
        s += "," + std::to_string(flag) + "," + buf;
    } else if (flag == 1) {
        s += ",full";
    } else if (flag != 0) {
        s += "," + std::to_string(flag);
    }
    return s;
}

// Terminal columns of a UTF-8 line: East Asian wide characters take two.
size_t display_width(std::string_view utf8) {
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Sequence length comes from the lead byte; a truncated sequence at the end just stops the
        // inner loop early.
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // 0x3F >> (len-1) keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        // Every code point from U+1100 up counts as two columns, except the halfwidth katakana
        // U+FF61 to U+FF9F.
        width += cp >= 0x1100 && !(cp >= 0xFF61 && cp <= 0xFF9F) ? 2 : 1;
        i += len;
    }
    return width;
}

using Item = ImageItem;

// The width a bare command name stands for.
uint8_t default_command_width(int32_t id) {
    if (id >= 0 && id <= 0xFF) return 1;
    if (id >= 0 && id <= 0xFFFF) return 2;
    return 4;
}

class Disassembler {
  public:
    Disassembler(std::span<const uint8_t> img, const CommandNames& commands, const DisOptions& opt)
        : img_(img), commands_(commands), opt_(opt) {}

    std::string run() {
        find_items();
        name_labels();
        std::string out;
        char head[96];
        std::snprintf(head, sizeof head, "; object image of %zu bytes\n", img_.size());
        // The header line is printed only with comments enabled; items are printed either way.
        if (opt_.comments) out += head;
        for (size_t k = 0; k < items_.size(); ++k) {
            const Item& it = items_[k];
            put_label(out, it.offset);
            if (it.kind == Item::Byte) {
                // Runs of stray bytes share a line, up to the next label.
                size_t last = k;
                // Groups at most eight bytes per line. Grouping also stops before a byte that
                // carries a label, so the label line can precede it.
                while (last + 1 < items_.size() && last - k < 7 &&
                       items_[last + 1].kind == Item::Byte &&
                       !labels_.count(items_[last + 1].offset)) {
                    ++last;
                }
                std::string line = "    .byte ";
                for (size_t j = k; j <= last; ++j) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "0x%02X", img_[items_[j].offset]);
                    line += (j == k ? "" : ", ") + std::string(buf);
                }
                finish_line(out, line, it.offset, items_[last].offset + 1 - it.offset);
                k = last;
            } else if (it.kind == Item::Record) {
                // The literal shows the payload after the two-byte length prefix, while the line
                // comment shows only those two prefix bytes.
                const std::string_view rec(reinterpret_cast<const char*>(&img_[it.offset + 2]),
                                           it.size - 2);
                finish_line(out, "    .str " + format_string_literal(rec), it.offset, 2);
            } else {
                finish_line(out, "    " + instruction(it), it.offset, it.size);
            }
        }
        // Emits a label for jumps or pushes that target the end of the image.
        put_label(out, static_cast<uint32_t>(img_.size()));
        return out;
    }

  private:
    void find_items() { items_ = find_image_items(img_); }

    // Only String and Label operands that hit an item start or the image end get names; any other
    // target stays a plain number in instruction(). A name is 'S' for a record or 'L' otherwise,
    // plus four or more hex digits: target 0x1A gives "L001A".
    void name_labels() {
        std::set<uint32_t> starts;
        for (const Item& it : items_) starts.insert(it.offset);
        starts.insert(static_cast<uint32_t>(img_.size()));
        std::map<uint32_t, Item::Kind> kinds;
        for (const Item& it : items_) kinds[it.offset] = it.kind;
        for (const Item& it : items_) {
            if (it.kind != Item::Instr) continue;
            // Instr items are made only for bytes with opcode info, so op is not null here.
            const OpcodeInfo* op = opcode_info(img_[it.offset]);
            if (op->kind != OperandKind::String && op->kind != OperandKind::Label) continue;
            const uint32_t t = read_le(&img_[it.offset + 1], op->size);
            if (!starts.count(t) || labels_.count(t)) continue;
            char buf[16];
            const bool record = kinds.count(t) && kinds[t] == Item::Record;
            std::snprintf(buf, sizeof buf, "%c%04X", record ? 'S' : 'L', t);
            labels_[t] = buf;
        }
    }

    void put_label(std::string& out, uint32_t offset) {
        if (auto it = labels_.find(offset); it != labels_.end()) out += it->second + ":\n";
    }

    // Pads by display width rather than byte count, so lines with wide characters still put the
    // comment at column 40. At most five bytes are shown, followed by "..." when more exist.
    void finish_line(std::string& out, std::string line, uint32_t offset, uint32_t count) {
        if (opt_.comments) {
            const size_t width = display_width(line);
            if (width < 40) line.append(40 - width, ' ');
            char buf[16];
            std::snprintf(buf, sizeof buf, " ; %04X:", offset);
            line += buf;
            for (uint32_t i = 0; i < count && i < 5; ++i) {
                std::snprintf(buf, sizeof buf, " %02X", img_[offset + i]);
                line += buf;
            }
            if (count > 5) line += " ...";
        }
        out += line + "\n";
    }

    std::string instruction(const Item& it) {
        const OpcodeInfo& op = *opcode_info(img_[it.offset]);
        const std::string mnemonic = op.mnemonic;
        if (op.size == 0) return mnemonic;
        const uint32_t raw = read_le(&img_[it.offset + 1], op.size);
        switch (op.kind) {
            case OperandKind::Int:
                return mnemonic + " " +
                       (op.size == 4 ? std::to_string(static_cast<int32_t>(raw))
                                     : std::to_string(raw));
            case OperandKind::Real:
                return mnemonic + " " + real_text(raw);
            case OperandKind::String:
            case OperandKind::Label: {
                auto l = labels_.find(raw);
                return mnemonic + " " + (l != labels_.end() ? l->second : std::to_string(raw));
            }
            case OperandKind::Variable:
                return mnemonic + " " + std::to_string(raw);
            case OperandKind::Command:
                return command_text(op, raw);
            case OperandKind::None:
                break;
        }
        return mnemonic;
    }

    // Prints the shortest decimal form only if parsing it back restores the exact bits. Otherwise,
    // for instance for a NaN whose payload is not restored, it prints bits(0x...) with the raw
    // word.
    static std::string real_text(uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        char buf[48];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
        std::string text(buf, ec == std::errc() ? end : buf);
        float back = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        uint32_t back_bits = 0;
        std::memcpy(&back_bits, &back, 4);
        if (text.empty() || r.ec != std::errc() || back_bits != bits) {
            std::snprintf(buf, sizeof buf, "bits(0x%08X)", bits);
            return buf;
        }
        return text;
    }

    std::string command_text(const OpcodeInfo& op, uint32_t raw) {
        const int32_t id = op.size == 4 ? static_cast<int32_t>(raw) : static_cast<int32_t>(raw);
        const char* name = commands_.name_of ? commands_.name_of(id) : nullptr;
        // A bare name is used only if it maps back to the same id, is non-empty, contains only
        // letters, digits or '_', and does not start with a digit.
        bool named = name != nullptr && commands_.id_of;
        if (named) {
            std::optional<int32_t> back = commands_.id_of(name);
            named = back && *back == id && *name != 0;
            for (const char* c = name; named && *c; ++c) {
                named = std::isalnum(static_cast<unsigned char>(*c)) || *c == '_';
            }
            named = named && !std::isdigit(static_cast<unsigned char>(*name));
        }
        // The bare form also needs the default width and a name that clashes with no mnemonic or
        // with "push". Otherwise the opcode mnemonic is followed by the name or the number.
        if (named && op.size == default_command_width(id) && !find_opcode(name) &&
            !find_opcode(name, 4) && std::strcmp(name, "push") != 0) {
            return name;
        }
        return std::string(op.mnemonic) + " " + (named ? std::string(name) : std::to_string(id));
    }

    std::span<const uint8_t> img_;
    const CommandNames& commands_;
    const DisOptions& opt_;
    std::vector<Item> items_;
    std::map<uint32_t, std::string> labels_;
};

}  // namespace

// An embed code is decoded only when all of its bytes are present and the variable digits are
// valid. Otherwise the code byte, being below 0x20, prints as \xHH, and printing resumes at the
// next byte.
std::string format_string_literal(std::string_view record) {
    const auto* b = reinterpret_cast<const uint8_t*>(record.data());
    const size_t n = record.size();
    std::string out = "\"";
    for (size_t i = 0; i < n;) {
        const uint8_t c = b[i];
        if (c == 0x07 && i + 5 <= n && four_digits(b + i + 1)) {
            out += "{v" + std::string(record.substr(i + 1, 4)) + "}";
            i += 5;
        } else if (c == 0x08 && i + 17 <= n && four_digits(b + i + 13)) {
            out += "{v" + std::string(record.substr(i + 13, 4)) + width_fields(b + i + 1) + "}";
            i += 17;
        } else if (c == 0x09) {
            out += "{pop}";
            ++i;
        } else if (c == 0x0A && i + 13 <= n) {
            out += "{pop" + width_fields(b + i + 1) + "}";
            i += 13;
        } else if (c < 0x20 || c == 0x7F) {
            out += hex_byte(c);
            ++i;
        } else {
            size_t j = i;
            while (j < n && b[j] >= 0x20 && b[j] != 0x7F) ++j;
            append_text(out, record.substr(i, j - i));
            i = j;
        }
    }
    return out + "\"";
}

std::string disassemble(std::span<const uint8_t> image, const CommandNames& commands,
                        const DisOptions& options) {
    return Disassembler(image, commands, options).run();
}

}  // namespace tarv
