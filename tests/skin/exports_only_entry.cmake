# The engine library exports SkinH_AttachEx and nothing else.
cmake_minimum_required(VERSION 3.25)
#   cmake -DLIBRARY=<hrttp.dll> -P exports_only_entry.cmake
execute_process(COMMAND nm -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE symbols
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REGEX REPLACE "[^\n]* [A-Za-z] ([^ \n]+)\n" "\\1;" exported "${symbols}")
list(REMOVE_ITEM exported "")
if(NOT exported STREQUAL "SkinH_AttachEx")
  message(FATAL_ERROR "exported: ${exported}")
endif()
