# How a loadable module is linked. Needs the stand-ins of tapapi/stub.
#
# A module is a shared object without the compiler's start files (no code
# of it runs before TAP_Main), recording no SONAME and no run path.
#
# kesmor_receiver_libraries(<var>): what a module links on the receiver, in
#   the order its needed libraries must appear: "../../tapapi/libtap.so",
#   "libc.so.0", "libdl.so.0", "libstdc++.so.6", "libgcc_s.so.1". The
#   compiler's helper routines come first and statically (libgcc.a), since
#   libgcc_s exports them only with symbol versions.
# kesmor_module_link(<target> [PC_LIBRARIES] <libraries...>): links the
#   target as a module against these libraries, in this order, and nothing
#   else; with PC_LIBRARIES the compiler's usual libraries follow them and
#   every symbol must be found among them at link time.
# kesmor_receiver_exports(<target>): the receiver's module exports only
#   what the host looks up: the module's four operations
#   (KESMOR_MODULE_ENTRY_POINTS, which the ELF check requires as exported
#   functions; KESMOR_MODULE_EXPORTS is the same list in the check's
#   --exports form; abort among them, protected, so that KESMOR_MODULE_BOUND
#   names it for the check's --bound-inside) and the identity objects
#   (KESMOR_MODULE_IDENTITY_OBJECTS, which it requires with their sections).
#   A version script made from these lists binds every other symbol inside
#   the module; the link drops every section that nothing reached from them
#   uses (--gc-sections) and optimises the module whole (its objects carry
#   their intermediate code, cmake/flags.cmake). It carries nothing that
#   loading it does not need:
#   - no build-id note: neither the host nor any tool reads one;
#   - no spare dynamic entries: the linker keeps five empty ones for tools
#     that add entries to a linked object, such as a prelinker, and none
#     ever rewrites a module;
#   - no ABI flags (.MIPS.abiflags and its program header): the module
#     uses no floating point, the flags of its ELF header name its
#     instruction set and ABI (which the ELF check reads), and a loader
#     treats an object without ABI flags by those;
#   - no lazy-binding stubs (.MIPS.stubs): the loader binds the C
#     library's imports when it loads the module, as it binds the
#     interface's, through their GOT entries, and no import needs code of
#     its own in the module;
#   - no section of its own for the read-only data, which the code's
#     section holds after the code (both lie in the one read-only,
#     executable segment anyway): one section header fewer;
#   - no padding before the data: its segment follows the code's in the
#     file at the next 16 bytes (a common page size of 16), where the
#     linker would otherwise start it at a 4 KiB boundary of the file to
#     save a page of memory, padding the file by up to 4 KiB.
#   Imports, weak ones too, are not symbols the module defines: they stay
#   wherever the kept code uses them. The PC's module keeps every symbol,
#   for the tools that look into it.
set(KESMOR_MODULE_ENTRY_POINTS __TAP_Init_ TAP_Main TAP_EventHandler abort CACHE INTERNAL "")
set(KESMOR_MODULE_BOUND abort CACHE INTERNAL "")
set(KESMOR_MODULE_IDENTITY_OBJECTS __tap_Header__ __tap_ud__ __tap_program_name__
    __tap_author_name__ __tap_description__ __tap_etc_str__ CACHE INTERNAL "")
string(JOIN "," _kesmor_exports ${KESMOR_MODULE_ENTRY_POINTS})
set(KESMOR_MODULE_EXPORTS ${_kesmor_exports} CACHE INTERNAL "")

function(kesmor_receiver_exports target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  list(JOIN KESMOR_MODULE_ENTRY_POINTS ";\n    " entries)
  list(JOIN KESMOR_MODULE_IDENTITY_OBJECTS ";\n    " objects)
  file(CONFIGURE OUTPUT ${script} CONTENT
       "{\n  global:\n    ${entries};\n    ${objects};\n  local:\n    *;\n};\n" @ONLY)
  # INSERT keeps the linker's own script and adds these rules before it,
  # so that they are the first to match: the stubs' and the ABI flags'
  # sections dropped, the read-only data in the code's section.
  set(sections ${CMAKE_CURRENT_BINARY_DIR}/${target}.sections)
  file(CONFIGURE OUTPUT ${sections} CONTENT "SECTIONS\n{\n\
  /DISCARD/ : { *(.MIPS.stubs) *(.MIPS.abiflags) }\n\
  .text : { *(.text .text.*) *(.rodata .rodata.*) }\n}\nINSERT BEFORE .text;\n" @ONLY)
  target_link_options(${target} PRIVATE -flto -Wl,--gc-sections -Wl,--build-id=none
                      -Wl,--spare-dynamic-tags=0 -Wl,-z,common-page-size=16
                      -Wl,--version-script=${script}
                      -Wl,-T,${sections})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script} ${sections})
endfunction()

function(kesmor_receiver_libraries var)
  foreach(pair "libstdc++.so.6;_libstdcxx" "libgcc_s.so.1;_libgcc_s")
    list(GET pair 0 file)
    list(GET pair 1 name)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                    OUTPUT_VARIABLE ${name} OUTPUT_STRIP_TRAILING_WHITESPACE)
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                  OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${var} ${_libgcc} $<TARGET_FILE:tap_stub> $<TARGET_FILE:libc_stub>
      $<TARGET_FILE:libdl_stub> ${_libstdcxx} ${_libgcc_s} PARENT_SCOPE)
endfunction()

# Each library goes to the linker as a plain file argument: CMake would
# otherwise turn some into -l options, and -l finds the system's libraries.
function(kesmor_module_link target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PC_LIBRARIES" "" "")
  set_target_properties(${target} PROPERTIES NO_SONAME ON SKIP_BUILD_RPATH ON)
  add_dependencies(${target} tap_stub libc_stub libdl_stub)
  target_link_options(${target} PRIVATE -nostartfiles -Wl,--no-as-needed)
  if(arg_PC_LIBRARIES)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  else()
    target_link_options(${target} PRIVATE -nodefaultlibs)
  endif()
  foreach(lib ${arg_UNPARSED_ARGUMENTS})
    if(lib MATCHES "^-")
      target_link_libraries(${target} PRIVATE ${lib})
    else()
      target_link_libraries(${target} PRIVATE -Wl,${lib})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${lib})
    endif()
  endforeach()
endfunction()
