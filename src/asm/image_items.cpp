/*
 * Cuts an image into instructions, string records and stray bytes with a linear sweep. At each
 * offset the sweep prefers a known record start, then a decodable instruction, then a single byte.
 * find_image_items repeats the sweep, adding every record offset named by a push-string operand,
 * until a round adds none or 64 rounds pass. The items returned come from the last sweep.
 */
#include "asm/image_items.h"

#include <set>

#include "vm/opcode_info.h"

namespace tarv {
namespace {

uint32_t read_le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// Offsets where `records` start, strictly inside (from, to).
bool record_inside(const std::set<uint32_t>& records, uint32_t from, uint32_t to) {
    // upper_bound skips `from` itself, so only record starts after it count.
    auto it = records.upper_bound(from);
    return it != records.end() && *it < to;
}

std::vector<ImageItem> sweep(std::span<const uint8_t> img, const std::set<uint32_t>& records) {
    std::vector<ImageItem> items;
    items.reserve(img.size() / 2 + 1);
    const auto n = static_cast<uint32_t>(img.size());
    for (uint32_t p = 0; p < n;) {
        if (records.count(p) && p + 2 <= n) {
            // The record spans its two-byte length prefix plus that many bytes. It is skipped if
            // it runs past the image or swallows another record start.
            const uint32_t end = p + 2 + read_le(&img[p], 2);
            if (end <= n && !record_inside(records, p, end)) {
                items.push_back({ImageItem::Record, p, end - p});
                p = end;
                continue;
            }
        }
        const OpcodeInfo* op = opcode_info(img[p]);
        // An instruction that would overlap a record start is not decoded; the byte becomes a
        // stray Byte item instead.
        if (op && p + 1 + op->size <= n && !record_inside(records, p, p + 1 + op->size)) {
            items.push_back({ImageItem::Instr, p, 1u + op->size});
            p += 1 + op->size;
            continue;
        }
        items.push_back({ImageItem::Byte, p, 1});
        ++p;
    }
    return items;
}

}  // namespace

// Records found by one sweep can hide instructions that pointed to others,
// so the sweep repeats until the set of records settles.
std::vector<ImageItem> find_image_items(std::span<const uint8_t> img) {
    std::set<uint32_t> records;
    std::vector<ImageItem> items;
    for (int round = 0; round < 64; ++round) {
        items = sweep(img, records);
        const size_t before = records.size();
        for (const ImageItem& it : items) {
            if (it.kind != ImageItem::Instr) continue;
            const OpcodeInfo* op = opcode_info(img[it.offset]);
            if (op->kind != OperandKind::String) continue;
            const uint32_t t = read_le(&img[it.offset + 1], op->size);
            // The target must leave room for the length prefix, and the whole record must fit in
            // the image.
            if (img.size() >= 2 && t <= img.size() - 2 && t + 2 + read_le(&img[t], 2) <= img.size())
                records.insert(t);
        }
        if (records.size() == before) break;
    }
    return items;
}

}  // namespace tarv
