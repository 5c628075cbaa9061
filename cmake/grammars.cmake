# The tree-sitter runtime and grammars, compiled from the pinned npm packages.
# Each grammar is its own static library whose only include directory is its
# own src/, so its bundled tree_sitter/parser.h is the one it compiles with.

function(tolvar_require_source path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Parser source ${path} is missing: run scripts/setup.sh "
                        "(npm ci --ignore-scripts in grammars/) first")
  endif()
endfunction()

# The runtime is one translation unit; its public header is the only one we
# include from our own code.
set(_tolvar_runtime_dir "${TOLVAR_GRAMMARS_DIR}/tree-sitter/vendor/tree-sitter/lib")
tolvar_require_source("${_tolvar_runtime_dir}/src/lib.c")
add_library(tolvar_tree_sitter STATIC "${_tolvar_runtime_dir}/src/lib.c")
target_include_directories(tolvar_tree_sitter PRIVATE "${_tolvar_runtime_dir}/src"
                                              PUBLIC "${_tolvar_runtime_dir}/include")
target_compile_definitions(tolvar_tree_sitter PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_options(tolvar_tree_sitter PRIVATE -w -O2)
set_target_properties(tolvar_tree_sitter PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
# The runtime's private headers, for our one reader of its trees' own
# structures (src/core/syntax/visible_walk.c); nothing else includes them.
set(TOLVAR_TREE_SITTER_PRIVATE_DIR "${_tolvar_runtime_dir}/src")

function(tolvar_grammar name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES" ${ARGN})
  set(dir "${TOLVAR_GRAMMARS_DIR}/${ARG_DIR}")
  set(files)
  foreach(source IN LISTS ARG_SOURCES)
    tolvar_require_source("${dir}/${source}")
    list(APPEND files "${dir}/${source}")
  endforeach()
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PRIVATE "${dir}")
  # generated parsers: their warnings are not ours to fix, and they are fast
  # enough only when optimised, whatever the build type
  target_compile_options(${name} PRIVATE -w -O2)
  set_target_properties(${name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
endfunction()

tolvar_grammar(grammar_javascript DIR tree-sitter-javascript/src SOURCES parser.c scanner.c)
tolvar_grammar(grammar_typescript DIR tree-sitter-typescript/typescript/src SOURCES parser.c scanner.c)
tolvar_grammar(grammar_tsx DIR tree-sitter-typescript/tsx/src SOURCES parser.c scanner.c)
tolvar_grammar(grammar_python DIR tree-sitter-python/src SOURCES parser.c scanner.c)
tolvar_grammar(grammar_php DIR tree-sitter-php/php/src SOURCES parser.c scanner.c)

add_library(tolvar_grammars INTERFACE)
target_link_libraries(tolvar_grammars INTERFACE grammar_javascript grammar_typescript grammar_tsx
                                                grammar_python grammar_php)
