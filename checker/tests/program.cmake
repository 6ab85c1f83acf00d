# The program kesmor-ini as a shell sees it: exit statuses, the stream each
# report goes to, the JSON text, and set changing a file or refusing.
#   -DCHECKER=<kesmor-ini> -DEMULATOR=<a|b|c or empty> -DWORK=<scratch folder>
#   -DVERSION=<the project's version>
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(<expected status> <stdout var> <stderr var> <arguments...>)
function(run status out err)
  execute_process(COMMAND ${emulator} ${CHECKER} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "kesmor-ini ${ARGN}: status ${rc}, wanted ${status}\n${o}${e}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_expect.cmake)

# The file's bytes, carriage returns and all, as hexadecimal digits.
function(bytes_of path var)
  file(READ ${path} hex HEX)
  set(${var} "${hex}" PARENT_SCOPE)
endfunction()

file(WRITE ${WORK}/clean.ini "timeout=45\r\n; remark\r\n")
file(WRITE ${WORK}/warn.ini "timeout = 45\r\n")
run(0 out err check ${WORK}/clean.ini)
expect("${out}" "^${WORK}/clean.ini:1:1: ok: [^\n]* \\[sets\\]\n    1 \\| timeout=45\n")
expect("${out}" "\n${WORK}/clean.ini:2:1: note: [^\n]* \\[remark\\]\n    2 \\| ; remark\n")
expect("${out}" "0 warnings: every line reads as it looks")
run(1 out err check ${WORK}/warn.ini)
expect("${out}" "^${WORK}/warn.ini:1:8: warning: [^\n]* \\[blank-before-equals\\]\n")
run(2 out err check ${WORK}/missing.ini)
expect("${err}" "^${WORK}/missing.ini: error: no such file \\[no-file\\]\n$")
run(2 out err)
expect("${err}" "usage: kesmor-ini check")
run(0 out err --help)
expect("${out}" "usage: kesmor-ini check")
run(0 out err --version)
expect("${out}" "^kesmor-ini ${VERSION}\n$")

# Several files: each report in turn under a heading naming its file, a
# refusal on the error stream, the highest status.
run(2 out err check ${WORK}/clean.ini ${WORK}/missing.ini ${WORK}/warn.ini)
expect("${out}" "^==> ${WORK}/clean.ini <==\n${WORK}/clean.ini:1:1: .*every line reads as it looks.\n\n==> ${WORK}/warn.ini <==\n${WORK}/warn.ini:1:8: .*1 warning: ")
expect("${err}" "^${WORK}/missing.ini: error: no such file \\[no-file\\]\n$")
run(0 out err check ${WORK}/clean.ini)
if(out MATCHES "==>")
  message(FATAL_ERROR "a heading for one file:\n${out}")
endif()

# A command given too little or too much says what is missing or extra,
# with that command's usage line only.
run(2 out err example extra)
expect("${err}" "^kesmor-ini: example takes no FILE or setting, but was given 'extra'[^\n]*\nusage: kesmor-ini example\n")
run(2 out err check)
expect("${err}" "^kesmor-ini: check needs the FILE to check\nusage: kesmor-ini check \\[--json\\] FILE...\n")
run(2 out err set)
expect("${err}" "^kesmor-ini: set needs the FILE to change and at least one KEY=VALUE\n")
run(2 out err set ${WORK}/clean.ini)
expect("${err}" "^kesmor-ini: set needs at least one KEY=VALUE after ${WORK}/clean.ini[^\n]*\nusage: kesmor-ini set ")
foreach(words "example extra" "check" "set" "set ${WORK}/clean.ini")
  separate_arguments(args UNIX_COMMAND "${words}")
  run(2 out err ${args})
  if(err MATCHES "check explains every line")
    message(FATAL_ERROR "kesmor-ini ${words} printed the whole usage:\n${err}")
  endif()
endforeach()

# JSON: one object per file and line, with codes and columns, and the
# file's UTF-8 as UTF-8 (a byte that is not UTF-8 shown escaped).
run(1 out err check --json ${WORK}/warn.ini)
string(JSON status GET "${out}" status)
string(JSON severity GET "${out}" lines 0 findings 0 severity)
string(JSON code GET "${out}" lines 0 findings 0 code)
string(JSON column GET "${out}" lines 0 findings 0 column)
string(JSON timeout GET "${out}" settings 9 value)
string(JSON source GET "${out}" settings 9 source)
if(NOT status EQUAL 1 OR NOT severity STREQUAL "warning" OR NOT code STREQUAL "blank-before-equals"
   OR NOT column EQUAL 8 OR NOT timeout EQUAL 30 OR NOT source STREQUAL "default")
  message(FATAL_ERROR "JSON report: ${status} ${severity} ${code} ${column} ${timeout} ${source}\n${out}")
endif()
string(ASCII 255 ff)
file(WRITE ${WORK}/utf8.ini "; réglages ${ff}\r\n")
run(0 out err check --json ${WORK}/utf8.ini)
# The byte that is no UTF-8 travels as \udcff, which a reader maps back.
string(FIND "${out}" "\"text\": \"; réglages \\udcff\"" text)
string(JSON bytes GET "${out}" lines 0 bytes)
if(text LESS 0 OR NOT bytes STREQUAL "3b2072c3a9676c6167657320ff")
  message(FATAL_ERROR "JSON text of a UTF-8 line: '${text}' '${bytes}'\n${out}")
endif()
run(2 out err check --json ${WORK} ${WORK}/clean.ini)
string(REGEX MATCHALL "[^\n]+" objects "${out}")
list(LENGTH objects count)
list(GET objects 0 first)
list(GET objects 1 second)
string(JSON error GET "${first}" error)
string(JSON code GET "${first}" code)
string(JSON status GET "${second}" status)
if(NOT count EQUAL 2 OR NOT error MATCHES "a directory" OR NOT code STREQUAL "directory"
   OR NOT status EQUAL 0)
  message(FATAL_ERROR "JSON of two files:\n${out}")
endif()

run(0 out err set ${WORK}/warn.ini timeout=50 initcolfn=Fixed)
expect("${out}" "timeout: 30 \\(0:30\\) -> 50 \\(0:50\\)")
file(WRITE ${WORK}/wanted.ini "timeout = 45\r\ntimeout=50\r\ninitcolfn=3\r\n")
bytes_of(${WORK}/warn.ini text)
bytes_of(${WORK}/wanted.ini wanted)
if(NOT text STREQUAL wanted)
  message(FATAL_ERROR "set wrote ${text}, not ${wanted}")
endif()
run(2 out err set ${WORK}/warn.ini timeout=70000)
expect("${err}" "out of range: timeout takes 1 to 59940 seconds")
bytes_of(${WORK}/warn.ini again)
if(NOT again STREQUAL text)
  message(FATAL_ERROR "a refused set changed the file: ${again}")
endif()
run(0 out err set --json ${WORK}/warn.ini timeout=50)
string(JSON written GET "${out}" written)
if(written)
  message(FATAL_ERROR "set wrote a value that was already there: ${out}")
endif()

# The example file: every setting from the file, each at its default (the
# values of an empty file), and nothing to warn of.
execute_process(COMMAND ${emulator} ${CHECKER} example OUTPUT_FILE ${WORK}/example.ini
                RESULT_VARIABLE rc)
file(WRITE ${WORK}/empty.ini "")
run(0 example err check --json ${WORK}/example.ini)
run(0 empty err check --json ${WORK}/empty.ini)
foreach(i RANGE 13)
  string(JSON source GET "${example}" settings ${i} source)
  string(JSON value GET "${example}" settings ${i} value)
  string(JSON default GET "${empty}" settings ${i} value)
  if(NOT rc EQUAL 0 OR NOT source STREQUAL "file" OR NOT value EQUAL default)
    message(FATAL_ERROR "example setting ${i}: ${value} from ${source}, default ${default}")
  endif()
endforeach()

# A file size limit of 0 (ulimit -f 0): set cannot write its working copy,
# says why and leaves neither it nor anything beside the file; no SIGXFSZ
# ends it first.
string(REPLACE ";" " " emulator_words "${emulator}")
file(REMOVE_RECURSE ${WORK}/limit ${WORK}/limit-scratch)
file(MAKE_DIRECTORY ${WORK}/limit ${WORK}/limit-scratch)
file(WRITE ${WORK}/limit/kesmor.ini "timeout=30\r\n")
execute_process(
  COMMAND sh -c "ulimit -f 0; TMPDIR='${WORK}/limit-scratch' ${emulator_words} '${CHECKER}' set '${WORK}/limit/kesmor.ini' timeout=45"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB left ${WORK}/limit-scratch/* ${WORK}/limit/.* ${WORK}/limit/*)
bytes_of(${WORK}/limit/kesmor.ini kept)
string(HEX "timeout=30\r\n" old)
if(NOT rc EQUAL 2 OR NOT err MATCHES "too large" OR NOT left STREQUAL "${WORK}/limit/kesmor.ini"
   OR NOT kept STREQUAL old)
  message(FATAL_ERROR "set under ulimit -f 0: status ${rc}\n${err}\nleft: [${left}]")
endif()

# Two set programs at once on one file (a pipeline runs them side by
# side; the first one's report goes to /dev/null, not into the pipe, which
# the second does not read): both succeed and both changes are in the file.
foreach(trial RANGE 1 20)
  file(WRITE ${WORK}/both.ini "remark=keep me\r\ntimeout=30\r\n")
  execute_process(
    COMMAND sh -c "${emulator_words} '${CHECKER}' set '${WORK}/both.ini' timeout=45 >/dev/null"
    COMMAND ${emulator} ${CHECKER} set ${WORK}/both.ini skipmode=1
    RESULTS_VARIABLE statuses OUTPUT_QUIET ERROR_VARIABLE e)
  bytes_of(${WORK}/both.ini text)
  string(HEX "timeout=45\r\n" timeout)
  string(HEX "skipmode=1\r\n" skipmode)
  string(HEX "remark=keep me\r\n" remark)
  string(FIND "${text}" "${timeout}" timeout)
  string(FIND "${text}" "${skipmode}" skipmode)
  string(FIND "${text}" "${remark}" remark)
  if(NOT statuses STREQUAL "0;0" OR timeout EQUAL -1 OR skipmode EQUAL -1 OR NOT remark EQUAL 0)
    message(FATAL_ERROR "two sets, trial ${trial}: ${statuses}\n${e}\n${text} (hexadecimal)")
  endif()
endforeach()
