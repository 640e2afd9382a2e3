# Checks that the libraries depend one way. Run as
#   cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake
# by the build (target layering_check) and by scripts/test; it fails, naming
# each offending line, when a library includes a header of, or links, a
# library later in the order below, or the platform stand-ins.
#
# The order of the libraries, lowest first. A library may include and link only
# those before it. A call the other way goes through an interface the lower
# library owns and the higher one installs (core/foundation/installed_service.h).
# Platform stand-ins (src/platform) implement interfaces of any library and are
# linked only by programs, tests and benchmarks.
#
#   layer          folders (a file belongs to the longest folder that holds it)
set(layers
  "foundation     core/foundation"
  "bridge_ipc     host/flashbridge/ipc"
  "proto          common/proto"
  "service        core/service"
  "render         core/render"
  "feeds          core/feeds"
  "store          core/store"
  "layout         core/layout"
  "ui             core/ui core/ui/uiparts"
  "layout_layers  core/layout/layer"
  "screen         core/ui/screen"
  "channels       core/channels"
  "host           host")
# Folders of programs: like tests and benchmarks, they may use any library and
# the platform stand-ins.
set(program_folders "host/viewer")
# Headers of the system that only the platform stand-ins may include.
set(platform_system_headers "X11/" "EGL/" "GL/glx" "curl/" "fontconfig/" "png.h" "jpeglib.h"
  "gif_lib.h" "webp/" "libexif/" "unicode/")

if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(folders "")
set(index 0)
foreach(row IN LISTS layers)
  string(REGEX MATCHALL "[^ ]+" words "${row}")
  list(POP_FRONT words name)
  list(APPEND layer_names ${name})
  foreach(folder IN LISTS words)
    list(APPEND folders ${folder})
    set(layer_of_${folder} ${index})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

# Sets `out` to the layer index of a path relative to src/, -1 for the platform
# stand-ins, "" for anything else (programs, generated files of no layer).
function(layer_of path out)
  foreach(folder IN LISTS program_folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(best "")
  set(best_length 0)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${layer_of_${folder}})
      set(best_length ${length})
    endif()
  endforeach()
  if(best STREQUAL "" AND path MATCHES "^platform/")
    set(best -1)
  endif()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults "")

# Includes.
file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cc"
  "${ROOT}/src/*.h.in")
foreach(source IN LISTS sources)
  layer_of("${source}" from)
  if(from STREQUAL "" OR from EQUAL -1)
    continue()
  endif()
  list(GET layer_names ${from} from_name)
  file(STRINGS "${ROOT}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "\"([^\"]+)\"")
      layer_of("${CMAKE_MATCH_1}" to)
      if(to STREQUAL "")
        continue()
      endif()
      if(to EQUAL -1)
        list(APPEND faults "src/${source}: ${from_name} includes a platform stand-in: ${line}")
      elseif(to GREATER from)
        list(GET layer_names ${to} to_name)
        list(APPEND faults "src/${source}: ${from_name} includes ${to_name}, a later library: ${line}")
      endif()
    elseif(line MATCHES "<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      foreach(prefix IN LISTS platform_system_headers)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND faults "src/${source}: ${from_name} includes a platform header: ${line}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

# Links: every vistrama_* target a library's CMakeLists.txt names must be of an
# earlier layer (or of its own).
file(GLOB_RECURSE lists RELATIVE "${ROOT}/src" "${ROOT}/src/*/CMakeLists.txt")
foreach(list_file IN LISTS lists)
  file(READ "${ROOT}/src/${list_file}" text)
  string(REGEX MATCHALL "vistrama_library\\([ \t\n]*[A-Za-z0-9_]+" defined "${text}")
  foreach(definition IN LISTS defined)
    string(REGEX REPLACE "vistrama_library\\([ \t\n]*" "" target "${definition}")
    get_filename_component(folder "${list_file}" DIRECTORY)
    set(folder_of_${target} "${folder}")
  endforeach()
endforeach()
foreach(list_file IN LISTS lists)
  get_filename_component(folder "${list_file}" DIRECTORY)
  layer_of("${folder}/" from)
  if(from STREQUAL "" OR from EQUAL -1)
    continue()
  endif()
  list(GET layer_names ${from} from_name)
  file(READ "${ROOT}/src/${list_file}" text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "vistrama_[a-z0-9_]+" named "${text}")
  list(REMOVE_DUPLICATES named)
  foreach(target IN LISTS named)
    if(target STREQUAL "vistrama_library" OR NOT DEFINED folder_of_${target})
      continue()
    endif()
    layer_of("${folder_of_${target}}/" to)
    if(to STREQUAL "")
      continue()
    endif()
    if(to EQUAL -1)
      list(APPEND faults "src/${list_file}: ${from_name} links the platform stand-ins (${target})")
    elseif(to GREATER from)
      list(GET layer_names ${to} to_name)
      list(APPEND faults "src/${list_file}: ${from_name} links ${to_name}, a later library (${target})")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Libraries must depend one way (order in cmake/CheckLayers.cmake); "
    "${count} dependencies go the wrong way:\n  ${text}\n")
endif()
