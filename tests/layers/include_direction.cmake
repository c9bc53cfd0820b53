# Checks that every #include between the core's folders points down, that
# the platform reaches the core only through its interface, and that every
# #include between the host program's folders points down too.
#   cmake -DSOURCE=<repository>/src -P include_direction.cmake
# The folders, bottom first: a file may include its own folder's headers
# and those of the folders below it. layout/ holds the on-disk layouts
# (named offsets, nothing to call) that the core and the platform share.
set(layers layout console dialogue disk bootsector run)
list(JOIN layers " < " order)
# The core uses the platform only through platform.h; the platform includes
# nothing of the core but the layouts, and starts the program through
# platform.h too.
set(core_may_include_of_platform platform/platform.h)
# The host program's folders under platform/host, bottom first, in the same
# way: the run's end, which every folder may call; UTF-8; the screen and the
# keys; DOS file semantics; the image formats; the disks; the program's
# services; the command line.
set(host_layers exit text terminal files images disks program cli)
list(JOIN host_layers " < " host_order)

# The host folder of `path` (below src/) and its rank in host_layers, -1
# for a file in no host folder or in one not listed.
function(host_folder path folder_result rank_result)
  set(folder "")
  if(path MATCHES "^platform/host/([^/]+)/")
    set(folder "${CMAKE_MATCH_1}")
  endif()
  list(FIND host_layers "${folder}" rank)
  set(${folder_result} "${folder}" PARENT_SCOPE)
  set(${rank_result} ${rank} PARENT_SCOPE)
endfunction()

# What is wrong with `included` in the host's file `file`, or nothing: it
# goes by a relative path, or its folder lies above the file's or is none
# of host_layers.
function(host_include_fault file included result)
  set(${result} "" PARENT_SCOPE)
  host_folder("${file}" from from_rank)
  if(included MATCHES "^\\.\\./")
    set(${result} "src/${file} includes ${included}: a host file includes by the path from src/, so its layer shows" PARENT_SCOPE)
    return()
  endif()
  if(NOT included MATCHES "^platform/host/")
    return()
  endif()
  host_folder("${included}" to to_rank)
  if(to_rank LESS 0)
    set(${result} "src/${file} includes ${included}: that is in no host folder (${host_order})" PARENT_SCOPE)
  elseif(to_rank GREATER from_rank)
    set(${result} "src/${file} includes ${included}: host/${from}/ lies below host/${to}/, includes point down (${host_order})" PARENT_SCOPE)
  endif()
endfunction()

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE}")
  message(FATAL_ERROR "include_direction: SOURCE=${SOURCE} is not a folder")
endif()

set(faults "")
set(checked 0)
file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*.h" "${SOURCE}/*.cpp" "${SOURCE}/*.S"
     "${SOURCE}/*.in")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  list(FIND layers "${folder}" rank)
  if(rank LESS 0 AND NOT folder STREQUAL "platform")
    continue()   # a file at the top of src/, such as the build settings
  endif()
  if(file MATCHES "^platform/host/")
    host_folder("${file}" host_folder_name host_rank)
    if(host_rank LESS 0)
      list(APPEND faults "src/${file} is in no host folder (${host_order}): give it one, or give its folder a place there")
      continue()
    endif()
  endif()
  file(STRINGS "${SOURCE}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    math(EXPR checked "${checked} + 1")
    string(REGEX MATCH "^[^/]+/" target "${included}")
    string(REGEX REPLACE "/$" "" target "${target}")
    list(FIND layers "${target}" target_rank)
    if(file MATCHES "^platform/host/")
      host_include_fault("${file}" "${included}" fault)
      if(fault)
        list(APPEND faults "${fault}")
      endif()
    endif()
    if(folder STREQUAL "platform")
      if(target_rank GREATER 0)
        list(APPEND faults "src/${file} includes ${included}: the platform uses the core only through platform/platform.h")
      endif()
    elseif(target STREQUAL "platform" AND folder STREQUAL "layout")
      list(APPEND faults "src/${file} includes ${included}: a layout is offsets only and stands below the platform")
    elseif(target STREQUAL "platform")
      list(FIND core_may_include_of_platform "${included}" allowed)
      if(allowed LESS 0)
        list(APPEND faults "src/${file} includes ${included}: the core uses the platform only through platform/platform.h")
      endif()
    elseif(target_rank GREATER rank)
      list(APPEND faults "src/${file} includes ${included}: ${folder}/ lies below ${target}/, includes point down (${order})")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "include_direction: no #include found under ${SOURCE}")
endif()
if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "include_direction: ${count} include(s) against the layers:\n  ${text}")
endif()
message(STATUS "include_direction: ${checked} includes, all pointing down (core: ${order}; host: ${host_order})")
