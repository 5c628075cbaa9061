# Turns the built-in dictionaries under dictionaries/ into a C++ source file,
# so the program carries them without reading anything at run time.
# The list of files is explicit: their order is the built-in set's order
# (directories in this order, files alphabetical within each).
#
# Included by the top CMakeLists.txt, this file defines
# tolvar_embed_dictionaries(target). Run with `cmake -P` (as the build step
# that function sets up), it writes the generated source.

set(TOLVAR_BUILTIN_DICTIONARIES
  components/html-semantic.yaml
  components/ui-patterns.yaml
  files/node.yaml
  files/python.yaml
  frameworks/django.yaml
  frameworks/express.yaml
  frameworks/fastapi.yaml
  frameworks/flask.yaml
  frameworks/laravel.yaml
  frameworks/nextjs.yaml
  frameworks/payload.yaml
  frameworks/react.yaml
  frameworks/sanity.yaml
  frameworks/strapi.yaml
  frameworks/symfony.yaml
  frameworks/wordpress.yaml
  naming/python.yaml
  naming/suffixes.yaml
  naming/verbs.yaml
  routes/web-common.yaml
)

# Every byte becomes a \xNN escape: arbitrary bytes (CR, quotes, backslashes,
# even NUL) survive exactly, and since the next character after an escape is
# always another backslash or a closing quote, no escape can swallow a digit.
function(_tolvar_escaped_literal file out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  set(literal "")
  set(offset 0)
  # 32 bytes (64 hex digits) per line of generated source
  while(offset LESS hex_length)
    string(SUBSTRING "${hex}" ${offset} 64 chunk)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
    string(APPEND literal "\n    \"${chunk}\"")
    math(EXPR offset "${offset} + 64")
  endwhile()
  if(literal STREQUAL "")
    set(literal "\"\"")
  endif()
  set(${out_var} "${literal}" PARENT_SCOPE)
endfunction()

function(_tolvar_write_dictionaries_source source_dir output)
  set(text "// Generated from dictionaries/ by cmake/embed_dictionaries.cmake. Do not edit.\n")
  string(APPEND text "#include \"dict/builtin.h\"\n\n#include <array>\n\n")
  string(APPEND text "namespace tolvar::dict {\nnamespace {\n\n")
  set(index 0)
  set(table "")
  foreach(name IN LISTS TOLVAR_BUILTIN_DICTIONARIES)
    _tolvar_escaped_literal("${source_dir}/dictionaries/${name}" literal)
    string(APPEND text "// ${name}\nconstexpr char text_${index}[] =${literal};\n\n")
    string(APPEND table "    EmbeddedDictionary{\"${name}\", std::string_view(text_${index}, sizeof(text_${index}) - 1)},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND text "constexpr std::array<EmbeddedDictionary, ${index}> dictionaries = {\n${table}};\n\n")
  string(APPEND text "}  // namespace\n\n")
  string(APPEND text "std::span<const EmbeddedDictionary> builtin_dictionaries() { return dictionaries; }\n\n")
  string(APPEND text "}  // namespace tolvar::dict\n")
  file(WRITE "${output}" "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  _tolvar_write_dictionaries_source("${TOLVAR_SOURCE_DIR}" "${TOLVAR_OUTPUT}")
  return()
endif()

set(_tolvar_embed_script "${CMAKE_CURRENT_LIST_FILE}")

# Adds the generated source of the built-in dictionaries to `target`. The
# source is regenerated whenever a dictionary file or this script changes.
function(tolvar_embed_dictionaries target)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_data.cpp")
  set(inputs)
  foreach(name IN LISTS TOLVAR_BUILTIN_DICTIONARIES)
    list(APPEND inputs "${CMAKE_SOURCE_DIR}/dictionaries/${name}")
  endforeach()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DTOLVAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DTOLVAR_OUTPUT=${output}"
            -P "${_tolvar_embed_script}"
    DEPENDS ${inputs} "${_tolvar_embed_script}"
    COMMENT "Embedding the built-in dictionaries"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
