# Checks a release bundle made by bundle.cmake from its tarball alone (and
# its zip: the same files, byte for byte, as the tarball holds): the
# files it holds, their checksums, the module (the tested stripped file,
# passing the ELF check), the guide and its pictures as in the sources,
# and the example settings file as the checker reads it.
#   -DOUT=<folder with the tarball> -DVERSION=<x.y> -DMODULE=<stripped kesmor.tap>
#   -DSOURCE=<source folder> -DCHECKER=<kesmor-ini> -DEMULATOR=<a|b or empty>
#   -DELFCHECK=<elfcheck> -DELFARGS=<a|b|c: its arguments after the file>
#   [-DPAGE=<kesmor.html>: the bundle holds the owner's page, these bytes]
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" elfargs "${ELFARGS}")
set(name kesmor-${VERSION})
set(top ${OUT}/unpacked)
file(REMOVE_RECURSE ${top})
file(MAKE_DIRECTORY ${top})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${OUT}/${name}.tar.gz
                WORKING_DIRECTORY ${top} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tarball does not unpack (${rc})")
endif()
set(dir ${top}/${name})

function(fail what)
  message(FATAL_ERROR "release bundle: ${what}")
endfunction()

# The files: exactly these.
file(GLOB images RELATIVE ${SOURCE}/docs/images ${SOURCE}/docs/images/*.png)
set(wanted SHA256SUMS kesmor.ini kesmor.tap manual.md)
if(PAGE)
  list(APPEND wanted kesmor.html)
endif()
foreach(image ${images})
  list(APPEND wanted images/${image})
endforeach()
list(SORT wanted)
file(GLOB_RECURSE held RELATIVE ${top} ${top}/*)
list(TRANSFORM wanted PREPEND ${name}/ OUTPUT_VARIABLE wanted_here)
list(SORT held)
if(NOT held STREQUAL wanted_here)
  fail("it holds\n  ${held}\nnot\n  ${wanted_here}")
endif()

# The zip: the same files as the tarball, with the same bytes.
set(ztop ${OUT}/unzipped)
file(REMOVE_RECURSE ${ztop})
file(MAKE_DIRECTORY ${ztop})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${OUT}/${name}.zip
                WORKING_DIRECTORY ${ztop} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("the zip does not unpack (${rc})")
endif()
file(GLOB_RECURSE zipped RELATIVE ${ztop} ${ztop}/*)
list(SORT zipped)
if(NOT zipped STREQUAL held)
  fail("the zip holds\n  ${zipped}\nnot what the tarball holds\n  ${held}")
endif()
foreach(f ${held})
  file(SHA256 ${top}/${f} in_tar)
  file(SHA256 ${ztop}/${f} in_zip)
  if(NOT in_tar STREQUAL in_zip)
    fail("${f} differs between the zip and the tarball")
  endif()
endforeach()

# Every other file once in SHA256SUMS, with its checksum.
file(STRINGS ${dir}/SHA256SUMS lines)
set(listed "")
foreach(line ${lines})
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    fail("SHA256SUMS line '${line}'")
  endif()
  file(SHA256 ${dir}/${CMAKE_MATCH_2} hash)
  if(NOT hash STREQUAL CMAKE_MATCH_1)
    fail("checksum of ${CMAKE_MATCH_2}")
  endif()
  list(APPEND listed ${CMAKE_MATCH_2})
endforeach()
list(REMOVE_ITEM wanted SHA256SUMS)
list(SORT listed)
if(NOT listed STREQUAL wanted)
  fail("SHA256SUMS lists ${listed}")
endif()

# The same bytes as what the tests load and as the sources.
function(same a b)
  file(SHA256 ${a} ha)
  file(SHA256 ${b} hb)
  if(NOT ha STREQUAL hb)
    fail("${a} differs from ${b}")
  endif()
endfunction()
same(${dir}/kesmor.tap ${MODULE})
if(PAGE)
  same(${dir}/kesmor.html ${PAGE})
endif()
file(READ ${SOURCE}/docs/manual.md guide)
string(REPLACE [[@VERSION@]] "${VERSION}" guide "${guide}")
file(WRITE ${OUT}/manual-wanted.md "${guide}")
same(${dir}/manual.md ${OUT}/manual-wanted.md)
foreach(image ${images})
  same(${dir}/images/${image} ${SOURCE}/docs/images/${image})
endforeach()

# Every picture the guide shows is in the bundle.
file(STRINGS ${dir}/manual.md links REGEX "\\]\\(images/[^)]+\\)")
foreach(line ${links})
  string(REGEX MATCHALL "\\(images/[^)]+\\)" refs "${line}")
  foreach(ref ${refs})
    string(REGEX REPLACE "^\\((.*)\\)$" "\\1" ref "${ref}")
    if(NOT EXISTS ${dir}/${ref})
      fail("the guide shows ${ref}, which the bundle lacks")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${emulator} ${ELFCHECK} ${dir}/kesmor.tap ${elfargs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("the ELF check fails on kesmor.tap:\n${out}${err}")
endif()

execute_process(COMMAND ${emulator} ${CHECKER} check --json ${dir}/kesmor.ini
                RESULT_VARIABLE rc OUTPUT_VARIABLE report)
if(NOT rc EQUAL 0)
  fail("kesmor-ini check on kesmor.ini ends with ${rc}:\n${report}")
endif()
foreach(i RANGE 13)
  string(JSON source GET "${report}" settings ${i} source)
  if(NOT source STREQUAL "file")
    fail("kesmor.ini does not give setting ${i}")
  endif()
endforeach()
message("release bundle ${name}: ${held}")
