# Runs one scenario script through the tuckaway program (cmake -P).
#   PROGRAM  the tuckaway executable
#   SCRIPT   the script
#   WORK     a folder for this run (emptied first): home/ and snapshots/
#   REPEAT   ON: run twice (fresh homes) and require identical output
#   SANITIZER_REPORT  the pattern of a sanitizer's report (tests/CMakeLists.txt)
# A desktop file beside the script with the same name (NAME.json for
# NAME.tk) is the desktop it runs on instead of the embedded desktop; a file
# NAME.args holds further program options (one line, e.g. --build-number 600b1).
foreach(_v PROGRAM SCRIPT WORK SANITIZER_REPORT)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "RunScenario.cmake needs -D${_v}=...")
  endif()
endforeach()

function(run_once index out_var)
  set(_dir ${WORK}/${index})
  file(REMOVE_RECURSE ${_dir})
  file(MAKE_DIRECTORY ${_dir})
  set(_desktop)
  string(REGEX REPLACE "\\.tk$" ".json" _desktop_file "${SCRIPT}")
  if(EXISTS "${_desktop_file}" AND NOT _desktop_file STREQUAL SCRIPT)
    set(_desktop --desktop ${_desktop_file})
  endif()
  string(REGEX REPLACE "\\.tk$" ".args" _args_file "${SCRIPT}")
  if(EXISTS "${_args_file}" AND NOT _args_file STREQUAL SCRIPT)
    file(READ "${_args_file}" _args_text)
    string(STRIP "${_args_text}" _args_text)
    separate_arguments(_args UNIX_COMMAND "${_args_text}")
    list(APPEND _desktop ${_args})
  endif()
  execute_process(
    COMMAND ${PROGRAM} --script ${SCRIPT} --home ${_dir}/home --snapshots ${_dir}/snapshots ${_desktop}
    RESULT_VARIABLE _status
    OUTPUT_VARIABLE _out
    ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0)
    message("${_out}")
    message(FATAL_ERROR "${SCRIPT} failed (exit ${_status}):\n${_err}")
  endif()
  # A sanitizer's report fails the run whatever the status (one printed by
  # a thread while another ends the process can leave it 0).
  if(_err MATCHES "${SANITIZER_REPORT}")
    message(FATAL_ERROR "${SCRIPT} printed a sanitizer's report:\n${_err}")
  endif()
  file(WRITE ${_dir}/output.txt "${_out}")
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

run_once(1 _first)
if(REPEAT)
  run_once(2 _second)
  if(NOT _first STREQUAL _second)
    message(FATAL_ERROR "two runs of ${SCRIPT} gave different output: compare ${WORK}/1/output.txt and ${WORK}/2/output.txt")
  endif()
  if(_first STREQUAL "")
    message(FATAL_ERROR "${SCRIPT} printed nothing to compare")
  endif()
endif()
