# Checks that a source tree's includes keep to its layers: a file may include headers of its own
# folder and of the layers below its own, never of a layer above or beside it.
#
#   cmake -D SOURCE_DIR=<dir> -D LAYERS=<levels> [-D STAMP=<file>] -P check_layers.cmake
#
# LAYERS names the levels lowest first, separated by ':'; the folders of one level are separated
# by ',' ("util:diag:net:discovery,config,update:cli,gui"). Every folder of SOURCE_DIR that holds
# code must be on a level. Each break is printed as one line, e.g.
#   src/net/http_get.cpp: includes discovery/protocol.h from layer discovery above layer net
# and the script fails; otherwise it touches STAMP, if given.
#
# A header counts where the compiler would find it: for the quoted form first beside the
# including file, then below SOURCE_DIR (the one include root). Headers found in neither place
# are system or generated headers and are left alone, except quoted ones that name a folder.
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR LAYERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers: -D ${var}=... is missing")
  endif()
endforeach()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)
# Files are named from the folder that holds the tree: "src/net/address.cpp".
get_filename_component(shown_from "${root}" DIRECTORY)

string(REPLACE ":" ";" levels "${LAYERS}")
set(level 0)
foreach(entry IN LISTS levels)
  string(REPLACE "," ";" folders "${entry}")
  foreach(folder IN LISTS folders)
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

# The first folder of a path below the root, or "" for a path outside it or at its top.
function(top_folder path out)
  set(folder "")
  if(NOT path MATCHES "^\\.\\./" AND path MATCHES "^([^/]+)/")
    set(folder "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}"
     "${root}/*.h" "${root}/*.hpp" "${root}/*.c" "${root}/*.cpp" "${root}/*.h.in"
     "${root}/*.cpp.in")
list(SORT files)

set(breaks "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown "${shown_from}" "${root}/${file}")
  top_folder("${file}" own)
  if(own STREQUAL "")
    list(APPEND breaks "${shown}: lies in no layer")
    continue()
  elseif(NOT DEFINED level_of_${own})
    list(APPEND breaks "${shown}: folder ${own} is on no layer")
    continue()
  endif()
  get_filename_component(dir "${root}/${file}" DIRECTORY)
  file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quoted OFF)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted ON)
    endif()
    set(header "${CMAKE_MATCH_2}")

    set(found "")
    if(quoted AND EXISTS "${dir}/${header}")
      get_filename_component(found "${dir}/${header}" ABSOLUTE)
    elseif(EXISTS "${root}/${header}")
      get_filename_component(found "${root}/${header}" ABSOLUTE)
    elseif(quoted AND header MATCHES "/")
      set(found "${root}/${header}")
    else()
      continue()
    endif()
    file(RELATIVE_PATH target "${root}" "${found}")

    top_folder("${target}" folder)
    if(folder STREQUAL own)
      continue()
    endif()
    if(folder STREQUAL "" OR NOT DEFINED level_of_${folder})
      list(APPEND breaks "${shown}: includes ${header} from outside the layers")
    elseif(level_of_${folder} GREATER level_of_${own})
      list(APPEND breaks "${shown}: includes ${header} from layer ${folder} above layer ${own}")
    elseif(level_of_${folder} EQUAL level_of_${own})
      list(APPEND breaks "${shown}: includes ${header} from layer ${folder} beside layer ${own}")
    endif()
  endforeach()
endforeach()

if(breaks)
  list(LENGTH breaks count)
  list(JOIN breaks "\n" text)
  message("${text}")
  message(FATAL_ERROR "${count} include(s) run against the layers (${LAYERS})")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
