// Conversions between an array variable of the script machine and the array
// file record that fsave writes and fload reads: the record keeps value tags
// and payloads apart from the machine's value cells.
#pragma once

#include <cstdint>

#include "files/array_record.h"

namespace tarv {

struct VarBody;
struct VmState;

// The record of `body`: its shape and, per slot, the tag and payload.
ArrayRecord record_of_body(VmState& vm, const VarBody& body);

// Releases every value of `body` and leaves it an empty scalar.
void empty_body(VmState& vm, VarBody& body);

// Gives an emptied body the record's shape and fills its slots with new
// cells, in slot order. Stops at the first cell the pool cannot give (it has
// shown its warning then) and returns false; the slots not reached stay empty.
bool fill_body_from_record(VmState& vm, VarBody& body, const ArrayRecord& record);

}  // namespace tarv
