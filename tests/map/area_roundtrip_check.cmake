# cmake -DTOOL=vanterlook-tool -DINPUT=file -DOUTPUT=file -P area_roundtrip_check.cmake
# Fails unless `area-roundtrip` gives the compact input back byte for byte.
execute_process(COMMAND ${TOOL} area-roundtrip ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "area-roundtrip exited with ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${INPUT} ${OUTPUT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "area-roundtrip changed ${INPUT}: see ${OUTPUT}")
endif()
