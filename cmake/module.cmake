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
