# Turns a file into a C++ source that defines tembrix::<NAME> as a std::string_view over the
# file's bytes. Every byte is written as a hex escape of a string literal, which compilers read
# far faster than a brace list of numbers.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<variable> -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# 32 bytes to a line, each line its own literal; the compiler joins them.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REGEX REPLACE "(................................................................................................................................)"
       "\\1\"\n    \"" lines "${escaped}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Made at build time from ${source_name}; not to be edited.
#include \"data/carried.h\"

namespace tembrix {
namespace {
constexpr char kBytes[${size} + 1] =
    \"${lines}\";
}  // namespace

const std::string_view ${NAME}(kBytes, ${size});

}  // namespace tembrix
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
