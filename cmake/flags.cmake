# Every compile and link flag of the project, in one place (the toolchain
# file of the receiver's target adds its instruction set and ABI).
#
# kesmor_warnings: warnings as errors, for every target of the project.
# kesmor_module_flags: what module code (src/, lib/) is compiled with on
#   every target: no exceptions, no RTTI, no thread-safe statics guards. On
#   the receiver's target also for the module's link (cmake/module.cmake):
#   each function and object in a section of its own, so that the link can
#   drop what nothing uses, and the compiler's intermediate code beside the
#   machine code (fat LTO objects), so that the module is optimised whole
#   while the tests link the same objects' machine code. Seven of -Os's
#   choices are left out there because on this code they only make it
#   larger (measured on the stripped module, BENCHMARKS.md): loop
#   invariants hoisted into registers that then spill across the host's
#   calls (-fno-move-loop-invariants), the extra passes of
#   -fexpensive-optimizations, switches as jump tables (compare chains
#   are shorter for the few sparse key codes), the coalescing of user
#   variables (-fno-tree-coalesce-vars), register saves moved into the
#   paths that need them (-fno-shrink-wrap: each path then has its own
#   copy), the merging of equal block tails (-fno-tree-tail-merge: the
#   jumps to the one tail cost more than the few instructions it shares)
#   and what the mod/ref summaries let the compiler keep in registers
#   across calls (-fno-ipa-modref: it saves and restores more registers
#   than it saves loads); and the module's static data is
#   reached from one anchor per section (-fsection-anchors), one GOT entry
#   in place of one per object.
# kesmor_uninstrumented: for code that is linked but never run as the
#   project's own (the link-time stand-ins, the ELF checker's tiny modules):
#   no sanitizer, no stack protector, no fortified calls, so that it
#   imports nothing beyond what its source names.
# kesmor_stand_in_link(<target> <soname>): the link of a link-time stand-in:
#   the receiver's soname, no start files or C library, no instrumentation.
# kesmor_large_files: 64-bit file offsets, for PC code that reads the
#   folder standing for the receiver's disk.
# kesmor_fuzzer: libFuzzer's instrumentation and main, for a fuzz target.
# kesmor_always_optimised: the replacement host and the programs that drive
#   it (runner, emulator) are optimised in every build, the sanitized debug
#   one included: the tests spend most of their time in the host's pixel,
#   glyph and disk code and in the emulator's server, which unoptimised
#   took more of a fault sweep's time than the module's own code. The
#   module and the tests stay as the build type says.
# kesmor_wrong_isa: MIPS32r2 code, which the receiver cannot run: the fault
#   of a tiny module that the ELF check must reject.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
# The module and the host library are shared objects.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(kesmor_warnings INTERFACE)
target_compile_options(kesmor_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow -Wno-unused-parameter
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>)

add_library(kesmor_module_flags INTERFACE)
target_compile_options(kesmor_module_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -fno-stack-protector -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=0)
target_link_libraries(kesmor_module_flags INTERFACE kesmor_warnings)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^mips")
  target_compile_options(kesmor_module_flags INTERFACE
    -ffunction-sections -fdata-sections -flto -ffat-lto-objects
    -fno-move-loop-invariants -fno-expensive-optimizations -fno-jump-tables
    -fno-tree-coalesce-vars -fno-shrink-wrap -fno-tree-tail-merge -fno-ipa-modref
    -fsection-anchors)
endif()

add_library(kesmor_uninstrumented INTERFACE)
target_compile_options(kesmor_uninstrumented INTERFACE
  -fno-sanitize=all -fno-stack-protector -U_FORTIFY_SOURCE)
target_link_options(kesmor_uninstrumented INTERFACE -fno-sanitize=all)

function(kesmor_stand_in_link target soname)
  target_link_options(${target} PRIVATE -Wl,-soname,${soname} -nostdlib)
  target_link_libraries(${target} PRIVATE kesmor_uninstrumented)
endfunction()

add_library(kesmor_large_files INTERFACE)
target_compile_definitions(kesmor_large_files INTERFACE _FILE_OFFSET_BITS=64)

add_library(kesmor_fuzzer INTERFACE)
target_compile_options(kesmor_fuzzer INTERFACE -fsanitize=fuzzer)
target_link_options(kesmor_fuzzer INTERFACE -fsanitize=fuzzer)

add_library(kesmor_always_optimised INTERFACE)
target_compile_options(kesmor_always_optimised INTERFACE $<$<CONFIG:Debug>:-O1>)

add_library(kesmor_wrong_isa INTERFACE)
target_compile_options(kesmor_wrong_isa INTERFACE -march=mips32r2)

option(KESMOR_SANITIZE "Build and test under AddressSanitizer and UBSan" OFF)
if(KESMOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

option(KESMOR_FUZZ "Build the fuzz targets (clang with libFuzzer; the fuzz preset)" OFF)
if(KESMOR_FUZZ)
  # Coverage for the fuzzer in every object; the fuzz targets add the
  # fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The compiler cache: every compile of every preset goes through ccache
# where it is installed (KESMOR_CCACHE=OFF: not). Its cache lives outside
# the tree (scripts/test-all sets CCACHE_DIR, by default to
# ~/.cache/kesmor/ccache), so a fresh clone compiles little.
option(KESMOR_CCACHE "Compile through ccache where it is installed" ON)
if(KESMOR_CCACHE AND NOT CMAKE_C_COMPILER_LAUNCHER AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(KESMOR_CCACHE_PROGRAM ccache)
  if(KESMOR_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${KESMOR_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${KESMOR_CCACHE_PROGRAM})
  endif()
endif()
