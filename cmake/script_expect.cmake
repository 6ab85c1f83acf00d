# For the test scripts that ctest runs with cmake -P: expect(<text>
# <pattern>) fails the script, showing the text, unless the text matches.
function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "wanted '${pattern}' in:\n${text}")
  endif()
endfunction()
