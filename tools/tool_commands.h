// The sub-commands of tarvkit. Each takes the arguments after its name and
// returns the process exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvkit {

using Args = std::vector<std::string>;

int asm_main(const Args& args);       // assemble a script source into an object file
int dis_main(const Args& args);       // disassemble an object file
int cc_main(const Args& args);        // compile script-language sources into an object file
int decomp_main(const Args& args);    // decompile an object file into script-language source
int pack_main(const Args& args);      // folder -> .at2/.nme/.det archive
int unpack_main(const Args& args);    // archive -> folder
int list_main(const Args& args);      // list an archive
int img_main(const Args& args);       // decode/encode BMP, FD, FE pictures
int save_main(const Args& args);      // encode/decode save files, dump array records
int commands_main(const Args& args);  // the script command reference
int web_main(const Args& args);       // a static web site that plays a game

// Parses "IN -o OUT" (in either order) from args[from] on; false when
// anything else is there or one of the two is missing, with `error` saying
// which ("missing " + in_what, "missing -o OUT", an unexpected argument).
bool parse_in_out(const Args& args, size_t from, std::string& in, std::string& out,
                  std::string& error, const char* in_what);

// "1 entry", "3 entries".
std::string count_of(size_t n, const char* singular, const char* plural);

// Reads or writes a whole file; "-" is standard input or output.
bool read_input(const std::string& path, std::string& data);
bool write_output(const std::string& path, std::string_view data);

}  // namespace tarvkit
