# The layers' arrows, checked on the includes of every source file under ROOT/src: a file may
# include only headers of its own folder and of the folders below it. Linking catches an arrow
# that points up only when a symbol is used; an include alone (a constant, an inline function, a
# type) would slip through, so the layer_check test reads the includes themselves.
#   cmake -DROOT=DIR -P scripts/layer-check.cmake
cmake_minimum_required(VERSION 3.25)
set(game_folders core level actors control shop)
set(platform_all platform/engine platform/physics platform/system platform/services)

# What each folder may include, besides itself.
set(allowed_platform/engine "")
set(allowed_platform/physics platform/engine)
set(allowed_platform/system platform/engine)
set(allowed_platform/services platform/engine platform/system)
foreach(folder IN LISTS game_folders)
  set(allowed_${folder} ${platform_all} ${game_folders})
endforeach()
set(allowed_scene ${platform_all} ${game_folders})
set(allowed_render platform/engine platform/physics platform/system)
set(allowed_audio platform/engine)
set(allowed_app ${platform_all} ${game_folders} scene render audio)

set(folders ${platform_all} ${game_folders} scene render audio app)
set(faults "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files ${ROOT}/src/${folder}/*.h ${ROOT}/src/${folder}/*.cpp)
  list(SORT files)
  set(allowed ${folder} ${allowed_${folder}})
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      # The folder a header lives in: platform's are two deep, the others one.
      if(header MATCHES "^platform/[^/]+/")
        string(REGEX REPLACE "^(platform/[^/]+)/.*" "\\1" target "${header}")
      elseif(header MATCHES "^[^/]+/")
        string(REGEX REPLACE "^([^/]+)/.*" "\\1" target "${header}")
      else()
        continue()  # beside the file itself
      endif()
      if(NOT target IN_LIST folders)
        continue()  # generated or outside src/
      endif()
      if(NOT target IN_LIST allowed)
        file(RELATIVE_PATH shown ${ROOT} ${file})
        list(APPEND faults "${shown} (${folder}) includes ${header} (${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "layers: includes that point up or across:\n  ${listed}")
endif()
message(STATUS "layers: every include points down")
