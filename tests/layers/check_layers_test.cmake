# The include check against two small trees on the levels "base:middle:left,right": one that
# keeps to them and one that breaks them in every way the check knows, and then against src/.
#   cmake -D CHECK=<check_layers.cmake> -D FIXTURES=<dir> -D SOURCE_DIR=<src> -D LAYERS=<levels>
#         -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run_check tree layers out_code out_lines)
  execute_process(COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${tree} -D LAYERS=${layers} -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" ";" lines "${out}${err}")
  list(FILTER lines INCLUDE REGEX "^[^ ]+: (includes|lies|folder) ")
  set(${out_code} "${code}" PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

run_check(${FIXTURES}/clean "base:middle:left,right" code lines)
if(NOT code EQUAL 0 OR lines)
  message(FATAL_ERROR "the clean tree failed (${code}):\n${lines}")
endif()

run_check(${FIXTURES}/broken "base:middle:left,right" code lines)
set(expected
  "broken/base/text.h: includes middle/list.h from layer middle above layer base"
  "broken/extra/tool.h: folder extra is on no layer"
  "broken/left/view.cpp: includes ../right/page.h from layer right beside layer left"
  "broken/left/view.cpp: includes right/page.h from layer right beside layer left"
  "broken/left/view.cpp: includes tests/support/netns.h from outside the layers"
  "broken/middle/list.cpp: includes left/view.h from layer left above layer middle")
if(code EQUAL 0)
  message(FATAL_ERROR "the broken tree passed")
endif()
if(NOT lines STREQUAL expected)
  list(JOIN lines "\n" got)
  list(JOIN expected "\n" want)
  message(FATAL_ERROR "the broken tree was reported as\n${got}\ninstead of\n${want}")
endif()

# src/ keeps to its layers, and the same files read in the reverse order break them: the check
# sees the real includes.
run_check(${SOURCE_DIR} ${LAYERS} code lines)
if(NOT code EQUAL 0)
  list(JOIN lines "\n" got)
  message(FATAL_ERROR "src/ breaks its layers:\n${got}")
endif()
string(REPLACE ":" ";" levels "${LAYERS}")
list(REVERSE levels)
list(JOIN levels ":" reversed)
run_check(${SOURCE_DIR} ${reversed} code lines)
list(FILTER lines INCLUDE REGEX " above layer ")
if(code EQUAL 0 OR NOT lines)
  message(FATAL_ERROR "src/ read in the reverse order (${reversed}) passed")
endif()
