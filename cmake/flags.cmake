# Flags of the project, in one place.
#
# kesmor_warnings: warnings as errors, for every target of the project.
# kesmor_module_flags: what module code (src/, lib/) is compiled with on
#   every target: no exceptions, no RTTI, no thread-safe statics guards.
add_library(kesmor_warnings INTERFACE)
target_compile_options(kesmor_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow -Wno-unused-parameter
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>)

add_library(kesmor_module_flags INTERFACE)
target_compile_options(kesmor_module_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -fno-stack-protector -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=0)
target_link_libraries(kesmor_module_flags INTERFACE kesmor_warnings)

option(KESMOR_SANITIZE "Build and test under AddressSanitizer and UBSan" OFF)
if(KESMOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
