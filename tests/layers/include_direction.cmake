# Checks that every #include between the core's folders points down, and
# that the platform reaches the core only through its interface.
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
  file(STRINGS "${SOURCE}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    math(EXPR checked "${checked} + 1")
    string(REGEX MATCH "^[^/]+/" target "${included}")
    string(REGEX REPLACE "/$" "" target "${target}")
    list(FIND layers "${target}" target_rank)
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
message(STATUS "include_direction: ${checked} includes, all pointing down")
