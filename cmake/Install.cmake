# Install rules and the exported package, so that a game team builds its code module against an
# installed launcher and packs, serves and runs its game from the prefix alone:
#
#   find_package(launcher REQUIRED)                    # or: pkg-config --cflags --libs launcher
#   launcher_add_game_module(GameHot SOURCES src/GameApp.cpp)
#
# Layout below the prefix (cmake/InstallLayout.cmake): bin/ (launcher, respack, resserver,
# launcher-metadata, launcher-pack), lib/ (liblaunchercore and liblauncher_<layer>, versioned),
# include/launcher/ (the headers, by folder as in this tree), lib/cmake/launcher/ (the package),
# lib/pkgconfig/launcher.pc, share/launcher/ (the launcher's Resources, the jars of the desktop JNI
# face, the nginx configuration of a resource root).
include(CMakePackageConfigHelpers)

set(LAUNCHER_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/launcher)
set(LAUNCHER_INSTALL_CMAKE ${CMAKE_INSTALL_LIBDIR}/cmake/launcher)

# Every shared library of the project: the ones a game module links (exported), and the host's
# renderer and the JVM's starter, which runs load only when they need them (Engine::SharedLibrary)
# and which stay libraries of their own.
set(exported ${LAUNCHER_PLATFORM_TARGETS} launchercore)
set(host_only "")
foreach(t render java_vm_starter)
  if(TARGET ${t})
    list(APPEND host_only ${t})
  endif()
endforeach()
foreach(t ${exported} ${host_only})
  if(NOT t STREQUAL "launchercore")
    # Not libjava.so either: the Java machine loads its own libjava.so by that name, and the dynamic
    # loader would hand it ours instead.
    set_property(TARGET ${t} PROPERTY OUTPUT_NAME launcher_${t})
  endif()
  set_target_properties(${t} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(TARGET ${t} APPEND PROPERTY INSTALL_RPATH "$ORIGIN")
endforeach()
foreach(t ${exported})
  target_include_directories(${t} INTERFACE $<INSTALL_INTERFACE:${LAUNCHER_INSTALL_INCLUDE}>)
endforeach()
install(TARGETS ${exported} EXPORT launcherTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(host_only)
  install(TARGETS ${host_only} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
foreach(app launcher respack resserver demo_metadata)
  if(TARGET ${app})
    set_property(TARGET ${app} PROPERTY INSTALL_RPATH "$ORIGIN/${LAUNCHER_LIBDIR_FROM_BINDIR}")
    install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/launcher-pack DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(entry ${LAUNCHER_LAYERS})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 folder)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder})
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${LAUNCHER_INSTALL_INCLUDE}/${folder}
            FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

# The data folder, as the build tree has it (launcher_data in the top CMakeLists.txt).
install(DIRECTORY ${LAUNCHER_BUILD_DATA_DIR}/ DESTINATION ${LAUNCHER_INSTALL_DATA})

install(EXPORT launcherTargets NAMESPACE launcher:: DESTINATION ${LAUNCHER_INSTALL_CMAKE})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/launcherConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/launcherConfig.cmake
                              INSTALL_DESTINATION ${LAUNCHER_INSTALL_CMAKE})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/launcherConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/launcherConfig.cmake ${CMAKE_BINARY_DIR}/launcherConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/GameModule.cmake
        DESTINATION ${LAUNCHER_INSTALL_CMAKE})

# pkg-config: what a module built without CMake compiles and links with. The layers' libraries are
# listed because the headers reach into them; the JNI headers because platform/java's include jni.h.
set(pc_libs "-llaunchercore")
foreach(t ${LAUNCHER_PLATFORM_TARGETS})
  get_target_property(name ${t} OUTPUT_NAME)
  string(APPEND pc_libs " -l${name}")
endforeach()
set(pc_cflags "-I\${includedir}")
foreach(dir ${LAUNCHER_JNI_INCLUDE_DIRS})
  string(APPEND pc_cflags " -I${dir}")
endforeach()
file(RELATIVE_PATH pc_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/launcher.pc.in ${CMAKE_BINARY_DIR}/launcher.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/launcher.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
