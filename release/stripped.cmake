# The module as released: kesmor.tap without what loading does not need.
# What stays: every allocated section (code, data, the dynamic symbols and
# their strings, the relocations and the six identity sections) and the
# section names. What goes: the symbol table and its strings, the compiler's
# notes (.comment), the procedure descriptors (.pdr) and the ABI markers
# that only the linker reads (.gnu.attributes, .mdebug.abi32).
# KESMOR_RELEASE_MODULE (the top CMakeLists.txt) is the stripped file.
set(_strip ${CMAKE_STRIP} --strip-all -R .comment -R .pdr -R .gnu.attributes -R .mdebug.abi32)
add_custom_command(OUTPUT ${KESMOR_RELEASE_MODULE}
  COMMAND ${_strip} -o ${KESMOR_RELEASE_MODULE} $<TARGET_FILE:kesmor_module>
  DEPENDS kesmor_module
  COMMENT "Stripping kesmor.tap for the release" VERBATIM)
add_custom_target(release_module ALL DEPENDS ${KESMOR_RELEASE_MODULE})
# The size anchor of scripts/bench (src/CMakeLists.txt), stripped alike.
set(_anchor ${CMAKE_BINARY_DIR}/release/kesmor_all_exports.tap)
add_custom_command(OUTPUT ${_anchor}
  COMMAND ${_strip} -o ${_anchor} $<TARGET_FILE:kesmor_module_all_exports>
  DEPENDS kesmor_module_all_exports VERBATIM)
add_custom_target(release_module_all_exports DEPENDS ${_anchor})

# The ELF check of the stripped module: the same as the built one's.
set(_needed "../../tapapi/libtap.so,libc.so.0,libdl.so.0,libstdc++.so.6,libgcc_s.so.1")
set(_elfcheck_args --target=mips32 --needed=${_needed} --imports=${KESMOR_RECEIVER_LIBC}
    --ops=${PROJECT_SOURCE_DIR}/tapapi/tap_ops.h --unversioned --no-startup
    --exports=${KESMOR_MODULE_EXPORTS} --exports-only --bound-inside=${KESMOR_MODULE_BOUND}
    --identity
    "--program-name=kesmor v${PROJECT_VERSION}" "--description=Binary search or fixed jump skipper")
string(REPLACE ";" "|" _elfargs "${_elfcheck_args}")

if(NOT BUILD_TESTING)
  return()
endif()
add_test(NAME elf_release_module COMMAND elfcheck ${KESMOR_RELEASE_MODULE} ${_elfcheck_args})
# (tests/elf loads and runs the stripped file in the replacement host.)

# The bundle, made from the stripped module into a scratch folder and
# checked from its tarball alone.
set(_bundle_args -DMODULE=${KESMOR_RELEASE_MODULE} -DCHECKER=$<TARGET_FILE:kesmor-ini>
    "-DEMULATOR=${_emulator}" -DSOURCE=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
    -DOUT=${CMAKE_CURRENT_BINARY_DIR}/bundle-test)
add_test(NAME release_bundle_made
         COMMAND ${CMAKE_COMMAND} ${_bundle_args} -P ${CMAKE_CURRENT_SOURCE_DIR}/bundle.cmake)
add_test(NAME release_bundle_checked
         COMMAND ${CMAKE_COMMAND} ${_bundle_args} -DELFCHECK=$<TARGET_FILE:elfcheck>
                 "-DELFARGS=${_elfargs}" -P ${CMAKE_CURRENT_SOURCE_DIR}/check_bundle.cmake)
set_tests_properties(release_bundle_made PROPERTIES FIXTURES_SETUP release_bundle)
set_tests_properties(release_bundle_checked PROPERTIES FIXTURES_REQUIRED release_bundle)
