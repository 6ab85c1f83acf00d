# Puts the release bundle together: <OUT>/kesmor-<VERSION>/, its tarball and
# its zip (the same files, for a PC that opens no tarball).
#   -DMODULE=<stripped kesmor.tap> -DCHECKER=<kesmor-ini> -DEMULATOR=<a|b or empty>
#   -DSOURCE=<source folder> -DVERSION=<x.y> -DOUT=<folder>
#   [-DPAGE=<kesmor.html, the owner's page>]
# The tarball and the zip are the same for the same files: names sorted,
# owner 0 and every time stamp the time of the module file.
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(name kesmor-${VERSION})
set(dir ${OUT}/${name})
file(REMOVE_RECURSE ${dir} ${OUT}/${name}.tar.gz ${OUT}/${name}.zip)
file(MAKE_DIRECTORY ${dir}/images)

file(COPY_FILE ${MODULE} ${dir}/kesmor.tap)
# The guide names the version as @VERSION@.
file(READ ${SOURCE}/docs/manual.md guide)
string(REPLACE [[@VERSION@]] "${VERSION}" guide "${guide}")
file(WRITE ${dir}/manual.md "${guide}")
if(PAGE)
  file(COPY_FILE ${PAGE} ${dir}/kesmor.html)
endif()
file(GLOB images RELATIVE ${SOURCE}/docs/images ${SOURCE}/docs/images/*.png)
foreach(image ${images})
  file(COPY_FILE ${SOURCE}/docs/images/${image} ${dir}/images/${image})
endforeach()
execute_process(COMMAND ${emulator} ${CHECKER} example OUTPUT_FILE ${dir}/kesmor.ini
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kesmor-ini example failed (${rc})")
endif()

file(GLOB_RECURSE files RELATIVE ${dir} ${dir}/*)
list(SORT files)
set(sums "")
foreach(f ${files})
  file(SHA256 ${dir}/${f} hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE ${dir}/SHA256SUMS "${sums}")

file(TIMESTAMP ${MODULE} mtime "%Y-%m-%d %H:%M:%S" UTC)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${name}.tar.gz --format=gnutar
                        "--mtime=${mtime} UTC" ${name}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tarball could not be made (${rc})")
endif()
# The zip lists the folder and its files by name, sorted.
file(GLOB_RECURSE files RELATIVE ${OUT} ${dir}/*)
list(SORT files)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip
                        "--mtime=${mtime} UTC" ${files}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the zip could not be made (${rc})")
endif()
message("bundle made: ${dir}/, ${name}.tar.gz and ${name}.zip")
