# The receiver's target: 32-bit little-endian MIPS32 Linux, o32 ABI,
# position-independent code, built with Debian's cross compiler and run
# on the PC under qemu-mipsel-static.
#
# Libraries the replacement host needs (FreeType, libpng and what they
# need) come from a private sysroot of unpacked Debian mipsel packages,
# made by scripts/mips-sysroot. KESMOR_MIPS_SYSROOT names it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

set(KESMOR_MIPS_TARGET_ROOT /usr/mipsel-linux-gnu)
if(NOT KESMOR_MIPS_SYSROOT)
  set(KESMOR_MIPS_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/mips-sysroot)
endif()
get_filename_component(KESMOR_MIPS_SYSROOT ${KESMOR_MIPS_SYSROOT} ABSOLUTE)
set(KESMOR_MIPS_SYSROOT ${KESMOR_MIPS_SYSROOT} CACHE PATH
    "Unpacked Debian mipsel libraries (scripts/mips-sysroot)")
# try_compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESMOR_MIPS_SYSROOT)
if(NOT EXISTS ${KESMOR_MIPS_SYSROOT}/usr/include/freetype2)
  message(WARNING "No mipsel sysroot at ${KESMOR_MIPS_SYSROOT}: run scripts/mips-sysroot")
endif()

set(KESMOR_MIPS_LIB_DIRS
    ${KESMOR_MIPS_SYSROOT}/usr/lib/mipsel-linux-gnu
    ${KESMOR_MIPS_SYSROOT}/lib/mipsel-linux-gnu)
string(REPLACE ";" ":" _kesmor_mips_lib_path "${KESMOR_MIPS_LIB_DIRS}")

set(CMAKE_FIND_ROOT_PATH ${KESMOR_MIPS_TARGET_ROOT} ${KESMOR_MIPS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The instruction set and the ABI; PIC for the whole build, since the
# module is a shared object and the host library too.
set(CMAKE_C_FLAGS_INIT "-march=mips32 -mabi=32 -EL -fPIC")
set(CMAKE_CXX_FLAGS_INIT "-march=mips32 -mabi=32 -EL -fPIC")
# FreeType needs libpng, zlib and Brotli at link time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_kesmor_mips_lib_path}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_kesmor_mips_lib_path}")

# Test programs run under user-mode emulation: the target's loader and C
# library from the cross toolchain, the sysroot's libraries and the
# receiver's library names (KESMOR_RECEIVER_LIB_DIR, made by the build)
# on the emulated library path.
set(KESMOR_RECEIVER_LIB_DIR ${CMAKE_BINARY_DIR}/receiver-libs)
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-mipsel-static -L ${KESMOR_MIPS_TARGET_ROOT}
    -E LD_LIBRARY_PATH=${_kesmor_mips_lib_path}:${KESMOR_RECEIVER_LIB_DIR})
