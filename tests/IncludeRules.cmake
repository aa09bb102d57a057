# Dependencies between the source folders run one way: topics at the
# bottom, then the engine and the settings store, the GUI on top and the
# application shell above everything. This script reads every #include of
# ours under SOURCE_DIR/src and fails on one that points the wrong way.
#
#   cmake -DSOURCE_DIR=<project> -P IncludeRules.cmake
#
# A folder's own includes are always allowed. The rules name, for each
# folder, the other folders it may include ("platform" is the non-GUI
# adapters; "platform/gui" the GUI ones).

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(ALLOWED_topics "")
set(ALLOWED_platform "")
set(ALLOWED_platform/gui "platform")
set(ALLOWED_monitor "topics;platform")
set(ALLOWED_settings "monitor;platform")
set(ALLOWED_change "topics;platform")
set(ALLOWED_engine "topics;monitor;settings;change;platform")
set(ALLOWED_ui "topics;monitor;settings;change;engine;platform;platform/gui")
set(ALLOWED_app "topics;monitor;settings;change;engine;platform;platform/gui;ui")

# The folder an include or a source belongs to: "platform/gui" for the GUI
# adapters, otherwise the first path component.
function(folder_of path out)
  if(path MATCHES "^platform/gui/")
    set(${out} "platform/gui" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/.*" "" first "${path}")
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

set(folders topics platform platform/gui monitor settings change engine ui app)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(violations "")
set(checked 0)
foreach(source ${sources})
  folder_of("${source}" from)
  if(NOT from IN_LIST folders)
    string(APPEND violations "\n  src/${source}: in a folder the rules do not know")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    folder_of("${target}" to)
    if(NOT to IN_LIST folders)
      continue() # not one of ours (or a file beside the source)
    endif()
    math(EXPR checked "${checked} + 1")
    if(to STREQUAL from OR to IN_LIST ALLOWED_${from})
      continue()
    endif()
    string(APPEND violations "\n  src/${source} includes \"${target}\" (${from}/ -> ${to}/)")
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no includes found under ${SOURCE_DIR}/src: wrong folder?")
endif()
if(violations)
  message(FATAL_ERROR "includes that cross a boundary the wrong way:${violations}")
endif()
message(STATUS "${checked} includes checked, all point the right way")
