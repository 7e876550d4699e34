# Writes the shared libraries that a module needs, as C string literals, deepest first: the
# dynamic loader lists them breadth first, so the reverse has a library's own needs before it.
# cmake -DMODULE=<file> -DOUTPUT=<file> -P module_libraries.cmake
# The loader's list for the module alone: a library that the build's environment preloads (as
# faketime does) or a library path of its own would change the list, and so the program's bytes.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD --unset=LD_LIBRARY_PATH
                        ldd ${MODULE}
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n\t ]+ => /[^\n ]+" found "${listing}")
set(names "")
foreach(entry IN LISTS found)
  string(REGEX REPLACE " => .*" "" name "${entry}")
  list(PREPEND names "${name}")
endforeach()
list(TRANSFORM names REPLACE "(.+)" "\"\\1\",\n")
list(JOIN names "" text)
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
