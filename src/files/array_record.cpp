#include "files/array_record.h"

#include <algorithm>

namespace tarv {

namespace {

// Tags whose payload is one 32-bit word: integers, variable references,
// labels and label differences; reals store their float bits the same way.
bool has_word(int32_t tag) {
    return tag == 1 || tag == 2 || tag == 4 || tag == 6 || tag == 8;
}
constexpr int32_t kStringTag = 3;

}  // namespace

int64_t record_slot_count(int32_t dim1, int32_t dim2, int64_t max_slots) {
    int64_t count;
    if (dim1 == 0) {
        count = 1;
    } else if (dim1 > 0) {
        count = dim1;
    } else {
        if (dim2 < 0) return -1;
        count = -int64_t(dim1) * int64_t(dim2);
    }
    return count > max_slots ? -1 : count;
}

void write_array_record(SaveBuffer& b, const ArrayRecord& record) {
    write_u32(b, uint32_t(record.dim1));
    if (record.dim1 < 0) write_u32(b, uint32_t(record.dim2));
    for (const RecordSlot& slot : record.slots) {
        write_u32(b, uint32_t(slot.tag));
        if (has_word(slot.tag)) {
            write_u32(b, slot.word);
        } else if (slot.tag == kStringTag) {
            write_u32(b, uint32_t(slot.text.size()));
            write_bytes(b, reinterpret_cast<const uint8_t*>(slot.text.data()),
                        int64_t(slot.text.size()));
        }
    }
}

RecordStatus read_array_record(SaveBuffer& b, ArrayRecord& record, int64_t max_slots) {
    record = {};
    uint32_t word;
    if (!read_u32(b, word)) return RecordStatus::truncated;
    record.dim1 = int32_t(word);
    if (record.dim1 < 0) {
        if (!read_u32(b, word)) return RecordStatus::truncated;
        record.dim2 = int32_t(word);
    }
    const int64_t count = record_slot_count(record.dim1, record.dim2, max_slots);
    if (count < 0) return RecordStatus::too_large;
    // Every slot takes at least its 4-byte tag, so what is left of the
    // buffer bounds the room worth reserving whatever the header claims.
    const int64_t left = at_end(b) ? 0 : b.size - b.pos;
    record.slots.reserve(size_t(std::min(count, left / 4)));
    for (int64_t i = 0; i < count; ++i) {
        RecordSlot slot;
        if (!read_u32(b, word)) return RecordStatus::truncated;
        slot.tag = int32_t(word);
        if (has_word(slot.tag)) {
            if (!read_u32(b, slot.word)) return RecordStatus::truncated;
        } else if (slot.tag == kStringTag) {
            uint32_t size;
            if (!read_u32(b, size)) return RecordStatus::truncated;
            if (int64_t(size) > b.size - b.pos) return RecordStatus::truncated;
            slot.text.resize(size);
            read_bytes(b, size, reinterpret_cast<uint8_t*>(slot.text.data()));
        }
        record.slots.push_back(std::move(slot));
    }
    return RecordStatus::ok;
}

}  // namespace tarv
