# Install rules and the exported package, so that a game team builds its code module against an
# installed launcher:
#
#   find_package(launcher REQUIRED)
#   launcher_add_game_module(GameHot SOURCES src/GameApp.cpp)
#
# Layout below the prefix: bin/ (launcher, respack, resserver), lib/ (the shared libraries),
# include/launcher/ (the headers, by folder as in this tree), lib/cmake/launcher/ (the package),
# share/launcher/java/ (the Java classes of the desktop JNI face).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LAUNCHER_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/launcher)
set(LAUNCHER_INSTALL_CMAKE ${CMAKE_INSTALL_LIBDIR}/cmake/launcher)

set(exported "")
foreach(t ${LAUNCHER_PLATFORM_TARGETS} launchercore)
  target_include_directories(${t} INTERFACE $<INSTALL_INTERFACE:${LAUNCHER_INSTALL_INCLUDE}>)
  set_property(TARGET ${t} APPEND PROPERTY INSTALL_RPATH "$ORIGIN")
  list(APPEND exported ${t})
endforeach()
install(TARGETS ${exported} EXPORT launcherTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(app launcher respack resserver)
  if(TARGET ${app})
    set_property(TARGET ${app} PROPERTY INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${app} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

foreach(entry ${LAUNCHER_LAYERS})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 folder)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder})
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${LAUNCHER_INSTALL_INCLUDE}/${folder}
            FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()
if(DEFINED JAVA_CLASS_FOLDER)
  install(DIRECTORY ${JAVA_CLASS_FOLDER}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/launcher/java
          FILES_MATCHING PATTERN "*.jar")
endif()

install(EXPORT launcherTargets NAMESPACE launcher:: DESTINATION ${LAUNCHER_INSTALL_CMAKE})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/launcherConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/launcherConfig.cmake
                              INSTALL_DESTINATION ${LAUNCHER_INSTALL_CMAKE})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/launcherConfigVersion.cmake
                                 VERSION 1.0.0 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/launcherConfig.cmake ${CMAKE_BINARY_DIR}/launcherConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/GameModule.cmake
        DESTINATION ${LAUNCHER_INSTALL_CMAKE})
