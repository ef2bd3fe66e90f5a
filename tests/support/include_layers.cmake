cmake_minimum_required(VERSION 3.25)
# Checks that every include in src/ points down the layers below, never up or sideways:
#   cmake -DROOT=<source tree> -P include_layers.cmake
# Each line of LAYERS is one layer, lowest first; its words are folders of src/ (a file belongs to
# the longest one that holds it). A file may include its own folder's files and those of any lower
# layer; folders of one layer never include each other, and each feature (features/<f>) is a
# folder of its own. A file of src/ in no layer fails the check too: a new folder takes its place
# here.
set(LAYERS
  "common"
  "log json runtime"
  "platform push"
  "framework"
  "context"
  "store"
  "api"
  "auth"
  "stream"
  "command"
  "features/*"
  "app/commands app/plugins"
  "app"
  "main.cpp")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P include_layers.cmake")
endif()

set(folders)
set(level 0)
foreach(layer ${LAYERS})
  string(REPLACE " " ";" words "${layer}")
  foreach(word ${words})
    list(APPEND folders "${word}")
    set(level_of_${word} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

# unit_of(<path under src/> <out unit> <out level>): the folder a file belongs to, or "".
function(unit_of path out_unit out_level)
  set(best "")
  set(best_length 0)
  foreach(folder ${folders})
    if(folder MATCHES "^(.*)/\\*$")
      set(parent "${CMAKE_MATCH_1}")
      if(path MATCHES "^${parent}/([^/]+)/")
        set(candidate "${parent}/${CMAKE_MATCH_1}")
      else()
        continue()
      endif()
    elseif(path STREQUAL folder OR path MATCHES "^${folder}/")
      set(candidate "${folder}")
    else()
      continue()
    endif()
    string(LENGTH "${candidate}" length)
    if(length GREATER best_length)
      set(best "${candidate}")
      set(best_length ${length})
      set(best_level ${level_of_${folder}})
    endif()
  endforeach()
  set(${out_unit} "${best}" PARENT_SCOPE)
  if(best STREQUAL "")
    set(${out_level} "" PARENT_SCOPE)
  else()
    set(${out_level} ${best_level} PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}/src ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.in)
list(SORT files)
set(faults 0)
foreach(file ${files})
  unit_of("${file}" unit level)
  if(unit STREQUAL "")
    message("src/${file} is in no layer")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${ROOT}/src/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS ${ROOT}/src/${included})
      continue()  # a header beside the file or outside src/
    endif()
    unit_of("${included}" to to_level)
    if(to STREQUAL unit OR to STREQUAL "")
      continue()
    endif()
    if(to_level GREATER_EQUAL level)
      message("src/${file} (${unit}) includes ${included} (${to})")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} faults: includes that do not point down the layers, or files in none")
endif()
message("every include points down the layers")
