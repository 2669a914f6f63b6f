// The machine's own helpers beside the getters of args.h: a variable pop
// that tells a failed pop (already reported) from an empty entry, the body
// pop with its place and location, and the number conversions of ngetint
// and ngetreal.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

struct VmState;
struct ScriptContext;
struct Value;
struct VarBody;

// ngetvar; `failed` is set when a fatal report was made (nothing to pop,
// unknown or uninitialised variable). A null result with `failed` clear is
// an empty stack entry, which callers treat as an untyped value.
Value* ngetvar_checked(VmState& vm, ScriptContext& ctx, bool follow, bool& failed);
// ngetbody with the place for its reports; also tells where the body lives
// (store: the context's own index or -1 for the global store) and its id.
VarBody* pop_body(VmState& vm, ScriptContext& ctx, const char* place, int32_t* store_ctx,
                  int32_t* id);

// ngetint and ngetreal; `failed` is set when a fatal report was made.
int32_t ngetint_checked(VmState& vm, ScriptContext& ctx, bool& failed);
float ngetreal_checked(VmState& vm, ScriptContext& ctx, bool& failed);

int32_t float_to_int(float f);
int32_t text_to_int(std::string_view t);  // leading blanks, sign, digits; saturates
float text_to_real(std::string_view t);

}  // namespace tarv
