# Checks that the libraries depend one way. Run as
#   cmake -DROOT=<source dir> -P cmake/CheckLayers.cmake
# by the build (target layering_check) and by scripts/test; it fails, naming
# each offending line, when a library includes a header of, or links, a
# library later in the order below, or the platform stand-ins; when one of
# the shared objects apart from the order uses what its row does not name;
# and when anything links the preloaded interposer.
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
  "usage          core/service/usage"
  "channels       core/channels"
  "host           host")
# The helper's process and the embedding plug-in, apart from that order
# (their shared objects and the helper program itself): each may include and
# link only its own folder and the folders (or single headers) named after it.
#
#   name           folder          may use
set(apart
  "npapi          helper/npapi"
  "plugin         plugin          helper/npapi host/gecko/embed_api.h core/foundation/sigslot.h core/foundation/build_version.h"
  "helper_window  helper/window"
  "testplugin     helper/testplugin helper/npapi helper/window"
  "interposer     interposer      helper/window"
  "helper         helper          core/foundation host/flashbridge/ipc helper/window")
# Folders of libraries that nothing else in src/ may link: the interposer is
# preloaded into the helper, and a linked copy would be in every lookup
# scope, whatever the helper's environment says.
set(preload_only_folders "interposer")
# Folders of programs: like tests and benchmarks, they may use any library and
# the platform stand-ins.
set(program_folders "host/viewer" "host/engine" "host/browserhost" "host/nphost")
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

# Sets `out` to the longest of `candidates` (folders relative to src/) that
# holds `path`, "" when none does.
function(longest_folder_of path candidates out)
  set(best "")
  set(best_length 0)
  foreach(folder IN LISTS candidates)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${folder})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Sets `out` to the layer index of a path relative to src/, -1 for the platform
# stand-ins, "" for anything else (programs, generated files of no layer).
function(layer_of path out)
  longest_folder_of("${path}" "${program_folders}" program)
  if(program)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  longest_folder_of("${path}" "${folders}" folder)
  set(best "")
  if(folder)
    set(best ${layer_of_${folder}})
  elseif(path MATCHES "^platform/")
    set(best -1)
  endif()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(apart_folders "")
foreach(row IN LISTS apart)
  string(REGEX MATCHALL "[^ ]+" words "${row}")
  list(POP_FRONT words name folder)
  list(APPEND apart_folders ${folder})
  set(apart_name_of_${folder} ${name})
  set(apart_uses_of_${folder} ${words})
endforeach()

# Sets `out` to TRUE when an apart folder may use `path` (relative to src/):
# its own folder, one of those it names or a header it names.
function(apart_may_use folder path out)
  list(FIND apart_uses_of_${folder} "${path}" named_header)
  if(named_header GREATER -1)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  longest_folder_of("${path}" "${folder};${apart_uses_of_${folder}}" allowed)
  if(allowed)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(faults "")

# Includes.
file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cc"
  "${ROOT}/src/*.h.in")
foreach(source IN LISTS sources)
  longest_folder_of("${source}" "${apart_folders}" apart_folder)
  if(apart_folder)
    # Any header of the project's folders (generated ones included) counts.
    set(name ${apart_name_of_${apart_folder}})
    file(STRINGS "${ROOT}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(line MATCHES "\"(([^\"/]+)/[^\"]+)\"" AND IS_DIRECTORY "${ROOT}/src/${CMAKE_MATCH_2}")
        apart_may_use(${apart_folder} "${CMAKE_MATCH_1}" allowed)
        if(NOT allowed)
          list(APPEND faults "src/${source}: ${name} includes what it may not use: ${line}")
        endif()
      endif()
    endforeach()
    continue()
  endif()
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
  string(REGEX MATCHALL "vistrama_(library|shared_object)\\([ \t\n]*[A-Za-z0-9_]+" defined
    "${text}")
  foreach(definition IN LISTS defined)
    string(REGEX REPLACE "vistrama_(library|shared_object)\\([ \t\n]*" "" target "${definition}")
    get_filename_component(folder "${list_file}" DIRECTORY)
    set(folder_of_${target} "${folder}")
  endforeach()
endforeach()
foreach(list_file IN LISTS lists)
  get_filename_component(folder "${list_file}" DIRECTORY)
  file(READ "${ROOT}/src/${list_file}" text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "vistrama_[a-z0-9_]+" named "${text}")
  list(REMOVE_DUPLICATES named)
  foreach(target IN LISTS named)
    if(NOT DEFINED folder_of_${target} OR folder_of_${target} STREQUAL folder)
      continue()
    endif()
    list(FIND preload_only_folders "${folder_of_${target}}" preload_only)
    if(preload_only GREATER -1)
      list(APPEND faults "src/${list_file}: links ${target}, which is only ever preloaded")
    endif()
  endforeach()
  longest_folder_of("${folder}/" "${apart_folders}" apart_folder)
  if(apart_folder)
    foreach(target IN LISTS named)
      if(NOT DEFINED folder_of_${target})
        continue()
      endif()
      apart_may_use(${apart_folder} "${folder_of_${target}}/" allowed)
      if(NOT allowed)
        list(APPEND faults
          "src/${list_file}: ${apart_name_of_${apart_folder}} links what it may not use (${target})")
      endif()
    endforeach()
    continue()
  endif()
  layer_of("${folder}/" from)
  if(from STREQUAL "" OR from EQUAL -1)
    continue()
  endif()
  list(GET layer_names ${from} from_name)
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
