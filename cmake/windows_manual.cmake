# SPDX-License-Identifier: MIT
# cmake -DPAGE=man/xfercoef.1 -DOUTPUT=xfercoef.html -DMANDOC=mandoc -P windows_manual.cmake
#
# A manual page as HTML for the Windows ZIP file.  The page's examples name
# the example files where the Debian package installs them; in the ZIP file
# they lie in its own examples\ folder, beside the programs, which is where
# the commands of README.txt take them from too.  Any other mention of the
# Debian package's folders would be wrong on Windows: it ends the build.
foreach(variable PAGE OUTPUT MANDOC)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows_manual.cmake: ${variable} is required")
  endif()
endforeach()
file(READ "${PAGE}" page)
# \(rs is roff's backslash.
string(REPLACE "/usr/share/doc/coeftools/examples/" "examples\\(rs" page "${page}")
string(FIND "${page}" "/usr/share/doc/coeftools" linux_folder)
if(NOT linux_folder EQUAL -1)
  message(FATAL_ERROR "${PAGE} names /usr/share/doc/coeftools other than for its examples")
endif()
get_filename_component(name "${PAGE}" NAME)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
set(windows_page "${folder}/windows-${name}")
file(WRITE "${windows_page}" "${page}")
execute_process(COMMAND "${MANDOC}" -Thtml "${windows_page}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "mandoc failed on ${windows_page}: ${status}")
endif()
