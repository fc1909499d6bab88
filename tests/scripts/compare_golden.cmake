# cmake -DDRIVER=... -DSCRIPT=... -DGOLDEN=... -DOUTPUT=... -P compare_golden.cmake
# Runs the script and fails with a diff unless the transcript equals the
# golden file; with VL_UPDATE_GOLDEN=1 in the environment it rewrites it.
execute_process(COMMAND ${DRIVER} ${SCRIPT} OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(READ ${OUTPUT} transcript)
  message(FATAL_ERROR "vanterlook-script exited with ${rc}:\n${transcript}${errors}")
endif()
if("$ENV{VL_UPDATE_GOLDEN}" STREQUAL "1")
  file(COPY_FILE ${OUTPUT} ${GOLDEN})
  message(STATUS "rewrote ${GOLDEN}")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${OUTPUT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  # The diff goes straight to the output, unwrapped.
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${GOLDEN} ${OUTPUT})
  endif()
  message(FATAL_ERROR "transcript differs from ${GOLDEN} (VL_UPDATE_GOLDEN=1 rewrites it)")
endif()
