// The array file record: an array variable's shape and values as stored by
// fsave and read by fload, all numbers 32-bit little-endian. dim1 (signed),
// dim2 only when dim1 < 0, then per slot the value tag (-1 for an empty
// slot) and its payload: a 32-bit word for integers, variables and labels,
// a float for reals, the text size and exactly that many bytes for strings.
// The record is kept apart from the script machine's values: the commands
// convert between the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/save_buffer.h"

namespace tarv {

struct RecordSlot {
    int32_t tag = -1;       // the value type tag; -1 for a slot without a value
    uint32_t word = 0;      // the payload of word-sized tags (the float's bits for reals)
    std::string text;       // the text of a string, its stored size included
};

struct ArrayRecord {
    int32_t dim1 = 0, dim2 = 0;
    std::vector<RecordSlot> slots;
};

// Slot count of a shape: 1 for dim1 = 0, dim1 for dim1 > 0, -dim1 * dim2
// for dim1 < 0; -1 when the shape is impossible (dim2 < 0 with dim1 < 0, or
// more than `max_slots`).
int64_t record_slot_count(int32_t dim1, int32_t dim2, int64_t max_slots);

void write_array_record(SaveBuffer& b, const ArrayRecord& record);

enum class RecordStatus {
    ok,
    too_large,  // more slots than `max_slots`: nothing read
    truncated,  // the buffer ended inside the record: the slots read so far
};
// Reads a record at pos, never past the buffer's end.
RecordStatus read_array_record(SaveBuffer& b, ArrayRecord& record, int64_t max_slots);

}  // namespace tarv
