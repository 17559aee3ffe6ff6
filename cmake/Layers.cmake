# The layers of the source tree and the rule that ties them: a folder includes only the folders
# listed before it here. Each folder is its own CMake library; the build gives each one an include
# root (build/layers/<target>/) that holds only the folders it may see, so an include that points up
# fails to compile. The folders from libbase/ on are object libraries linked into the one shared
# library launchercore that the host and every game module load.
#
# Every folder must exist: a missing layer is a configuration error. platform/render is optional
# (LAUNCHER_RENDER) and no layer but the host may include it.

set(LAUNCHER_LAYERS
  platform/engine=engine
  platform/ui=ui
  platform/assets=assets
  platform/hotcode=hotcode
  platform/java=java
  platform/firebase=firebase
  platform/facebook=facebook
  platform/commerce=commerce
  platform/render=render
  libbase=launcher_libbase
  PierCommerceOverSea=launcher_commerce_facade
  FacebookSDK=launcher_facebooksdk
  libresdk=launcher_libresdk
  Launch=launcher_launch
)
set(LAUNCHER_OPTIONAL_LAYERS platform/render)

# The platform layers' library targets, in layer order: what the system's code and launchercore
# build on. The optional renderer is the host's alone.
set(LAUNCHER_PLATFORM_TARGETS "")
foreach(entry ${LAUNCHER_LAYERS})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 folder)
  list(GET pair 1 target)
  if(folder MATCHES "^platform/" AND NOT "${folder}" IN_LIST LAUNCHER_OPTIONAL_LAYERS)
    list(APPEND LAUNCHER_PLATFORM_TARGETS ${target})
  endif()
endforeach()

# launcher_add_layer(<folder>): adds the folder's CMakeLists.txt, checking that it exists.
macro(launcher_add_layer folder)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${folder})
  elseif(NOT "${folder}" IN_LIST LAUNCHER_OPTIONAL_LAYERS)
    message(FATAL_ERROR "layer ${folder} is missing (no ${folder}/CMakeLists.txt)")
  endif()
endmacro()

# launcher_core_part(<target>): the calling folder's sources become an object library linked into
# launchercore. It may use every platform layer (its include root decides which folders it sees).
function(launcher_core_part target)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/launchercore.cpp)  # a folder with headers only, so far
  endif()
  add_library(${target} OBJECT ${srcs})
  target_link_libraries(${target} PUBLIC ${LAUNCHER_PLATFORM_TARGETS} nlohmann_json::nlohmann_json Threads::Threads
                        PRIVATE OpenSSL::Crypto OpenSSL::SSL ${ARGN})
  # libcurl through engine (CurlLibrary), which maps it at run time.
  target_include_directories(${target} PRIVATE ${CURL_INCLUDE_DIRS})
  target_link_libraries(launchercore PRIVATE ${target})
endfunction()

# Gives every layer target its include root. Call once, after every layer was added.
function(launcher_apply_layers)
  set(seen "")
  foreach(entry ${LAUNCHER_LAYERS})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 target)
    if(TARGET ${target})
      set(root ${CMAKE_BINARY_DIR}/layers/${target})
      file(REMOVE_RECURSE ${root})
      foreach(visible ${seen} ${folder})
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${visible})
          continue()
        endif()
        get_filename_component(parent ${root}/${visible} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${visible} ${root}/${visible} SYMBOLIC)
      endforeach()
      foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(dirs ${target} ${prop})
        if(NOT dirs)
          set(dirs "")
        endif()
        list(REMOVE_ITEM dirs ${CMAKE_SOURCE_DIR} "$<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>")
        if(prop STREQUAL "INCLUDE_DIRECTORIES")
          list(PREPEND dirs ${root})
        endif()
        set_property(TARGET ${target} PROPERTY ${prop} "${dirs}")
      endforeach()
    endif()
    if(NOT "${folder}" IN_LIST LAUNCHER_OPTIONAL_LAYERS)
      list(APPEND seen ${folder})
    endif()
  endforeach()
endfunction()
