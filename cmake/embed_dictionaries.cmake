# Turns the built-in dictionaries under dictionaries/ into a C++ source file,
# so the program carries them without reading anything at run time.
# The list of files is explicit: their order is the built-in set's order.

set(TOLVAR_BUILTIN_DICTIONARIES "" CACHE INTERNAL "")
