// Array records: a mixed 3 x 2 array through a buffer and back, the shapes,
// and records cut short or claiming more slots than allowed.
#include "files/array_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tarv;

namespace {

// Slot limit passed to every read and count: 1 << 20 = 1048576 slots.
constexpr int64_t kLimit = 1 << 20;

RecordSlot word_slot(int32_t tag, uint32_t word) {
    RecordSlot s;
    s.tag = tag;
    s.word = word;
    return s;
}

// A real slot has tag 2 and keeps the float's bit pattern in word, copied with memcpy so no
// conversion changes the bits.
RecordSlot real_slot(float f) {
    RecordSlot s;
    s.tag = 2;
    std::memcpy(&s.word, &f, 4);
    return s;
}

RecordSlot text_slot(std::string text) {
    RecordSlot s;
    s.tag = 3;
    s.text = std::move(text);
    return s;
}

// dim1 = -3 with dim2 = 2 is the two-dimensional shape, which holds 3 * 2 = 6 slots, matching the
// six entries below.
ArrayRecord mixed_record() {
    ArrayRecord r;
    r.dim1 = -3;
    r.dim2 = 2;
    r.slots = {word_slot(1, uint32_t(-42)),
               real_slot(1.25f),
               text_slot(std::string("ab\0", 3)),
               RecordSlot{},
               text_slot("xyz"),
               word_slot(6, 1234)};
    return r;
}

// Only the first size bytes of data are copied, because the buffer's storage may be larger than
// what was written.
std::vector<uint8_t> bytes_of(const ArrayRecord& r) {
    SaveBuffer b;
    write_array_record(b, r);
    return std::vector<uint8_t>(b.data.begin(), b.data.begin() + b.size);
}

SaveBuffer buffer_of(const std::vector<uint8_t>& bytes) {
    SaveBuffer b;
    b.data = bytes;
    b.size = int64_t(bytes.size());
    return b;
}

void expect_same(const RecordSlot& a, const RecordSlot& b, size_t i) {
    EXPECT_EQ(a.tag, b.tag) << i;
    EXPECT_EQ(a.word, b.word) << i;
    EXPECT_EQ(a.text, b.text) << i;
}

}  // namespace

TEST(ArrayRecord, MixedArrayRoundTripsWithTheExactLayout) {
    const ArrayRecord r = mixed_record();
    const std::vector<uint8_t> bytes = bytes_of(r);
    // dim1, dim2, then int(8) real(8) string 3(12) empty(4) string 3(11) label(8).
    ASSERT_EQ(bytes.size(), 8u + 8 + 8 + 11 + 4 + 11 + 8);
    // -3 as a little-endian 32-bit value is FD FF FF FF, followed by dim2 = 2.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
    // Third slot: tag 3, length 3, then the three text bytes including the embedded zero, 11 bytes
    // in all.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 35),
              (std::vector<uint8_t>{3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0}));
    // A default RecordSlot is written as the four bytes FF FF FF FF with no payload after them.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 35, bytes.begin() + 39),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    SaveBuffer b = buffer_of(bytes);
    ArrayRecord back;
    ASSERT_EQ(read_array_record(b, back, kLimit), RecordStatus::ok);
    EXPECT_EQ(back.dim1, -3);
    EXPECT_EQ(back.dim2, 2);
    ASSERT_EQ(back.slots.size(), 6u);
    for (size_t i = 0; i < 6; ++i) expect_same(back.slots[i], r.slots[i], i);
    // at_end shows that the read used up exactly the bytes the write produced.
    EXPECT_TRUE(at_end(b));
}

TEST(ArrayRecord, ShapesAndTheirSlotCounts) {
    // The count rules, traced by these cases: dim1 0 gives one slot whatever dim2 is. A positive
    // dim1 gives dim1 slots and ignores dim2. A negative dim1 gives -dim1 * dim2, so -4 and 3 give
    // 12. A dim2 of 0 gives 0 slots, and a negative dim2 gives -1.
    EXPECT_EQ(record_slot_count(0, 99, kLimit), 1);
    EXPECT_EQ(record_slot_count(5, -7, kLimit), 5);
    EXPECT_EQ(record_slot_count(-4, 3, kLimit), 12);
    EXPECT_EQ(record_slot_count(-4, 0, kLimit), 0);
    EXPECT_EQ(record_slot_count(-4, -1, kLimit), -1);
    // The product is formed in 64 bits: 2147483648 * 2147483647 is returned without overflow when
    // the limit allows it.
    EXPECT_EQ(record_slot_count(INT32_MIN, INT32_MAX, INT64_MAX), -int64_t(INT32_MIN) * INT32_MAX);
    // The limit is inclusive: 11 slots against a limit of 10 gives -1, and exactly 10 is accepted.
    EXPECT_EQ(record_slot_count(11, 0, 10), -1);
    EXPECT_EQ(record_slot_count(10, 0, 10), 10);

    // A one-dimensional record has no dim2; a scalar one slot.
    ArrayRecord one;
    one.dim1 = 2;
    one.slots = {word_slot(1, 5), word_slot(8, 6)};
    // The one-dimensional record is 4 bytes of dim1 plus two 8-byte word slots.
    EXPECT_EQ(bytes_of(one).size(), 4u + 16);
    ArrayRecord scalar;
    scalar.slots = {text_slot("")};
    SaveBuffer b = buffer_of(bytes_of(scalar));
    ArrayRecord back;
    ASSERT_EQ(read_array_record(b, back, kLimit), RecordStatus::ok);
    ASSERT_EQ(back.slots.size(), 1u);
    EXPECT_EQ(back.slots[0].tag, 3);
    EXPECT_EQ(back.slots[0].text, "");

    // An unknown tag carries no payload.
    SaveBuffer odd = buffer_of({2, 0, 0, 0, 77, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0});
    // Tag 77 takes only its 4 bytes, so the following 1 and 5 are read as a second slot with tag 1
    // and word 5.
    ASSERT_EQ(read_array_record(odd, back, kLimit), RecordStatus::ok);
    EXPECT_EQ(back.slots[0].tag, 77);
    EXPECT_EQ(back.slots[1].word, 5u);
}

TEST(ArrayRecord, TruncatedRecordsStopAtTheEnd) {
    const std::vector<uint8_t> bytes = bytes_of(mixed_record());
    // Every cut gives truncated and only the slots that were whole.
    const size_t slot_ends[] = {16, 24, 35, 39, 50, 58};
    // Every proper prefix of the 58-byte record, from empty to one byte short, is tried.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SaveBuffer b = buffer_of(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        ArrayRecord back;
        ASSERT_EQ(read_array_record(b, back, kLimit), RecordStatus::truncated) << cut;
        size_t whole = 0;
        while (whole < 6 && slot_ends[whole] <= cut) ++whole;
        EXPECT_EQ(back.slots.size(), whole) << cut;
        // Even a failed read must leave pos within the buffer.
        EXPECT_LE(b.pos, b.size);
    }
    // A string claiming more bytes than remain.
    SaveBuffer b = buffer_of({0, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'});
    ArrayRecord back;
    // The length field claims 0x7FFFFFFF bytes with only one left, so the read is truncated and
    // the partial string is not kept as a slot.
    EXPECT_EQ(read_array_record(b, back, kLimit), RecordStatus::truncated);
    EXPECT_TRUE(back.slots.empty());
}

TEST(ArrayRecord, HugeShapesAreRefusedBeforeReading) {
    // dim1 = 0x7FFFFFFF with nothing after it: refused, not allocated.
    SaveBuffer b = buffer_of({0xFF, 0xFF, 0xFF, 0x7F});
    ArrayRecord back;
    // dim1 = 0x7FFFFFFF is above kLimit, so the status is too_large. The zero capacity below shows
    // nothing was reserved first.
    EXPECT_EQ(read_array_record(b, back, kLimit), RecordStatus::too_large);
    EXPECT_TRUE(back.slots.empty());
    EXPECT_EQ(back.slots.capacity(), 0u);

    // dim1 INT32_MIN with dim2 INT32_MAX gives a count far above the limit. In the next case dim2
    // = -1 makes the count -1, which is also refused as too_large.
    SaveBuffer two = buffer_of({0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(read_array_record(two, back, kLimit), RecordStatus::too_large);
    SaveBuffer negative = buffer_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(read_array_record(negative, back, kLimit), RecordStatus::too_large);

    // Within the limit but far beyond the buffer: truncated, and the room
    // reserved follows the bytes present rather than the claim.
    SaveBuffer claim = buffer_of({0x00, 0x00, 0x10, 0x00, 1, 0, 0, 0, 5, 0, 0, 0});
    // dim1 = 0x00100000 equals kLimit, so the shape passes. Only one whole slot follows, and
    // capacity stays at two or fewer.
    EXPECT_EQ(read_array_record(claim, back, kLimit), RecordStatus::truncated);
    EXPECT_EQ(back.slots.size(), 1u);
    EXPECT_LE(back.slots.capacity(), 2u);
}
