# The folders of an installation, and the same layout in the build tree, so that a binary finds
# its own data by a path relative to itself (Engine::InstallFolders) and never by the folder it was
# built in. Included before the layers, which compile the relative path in.
#
#   <prefix>/bin/                 launcher, respack, resserver, launcher-metadata, launcher-pack
#   <prefix>/lib/                 liblaunchercore.so and liblauncher_<layer>.so, each with a SOVERSION
#   <prefix>/share/launcher/      Resources/ (loading-page layouts, fonts), java/ (jars), nginx/
#
# The project's libraries share lib/ with everything else under the prefix; their names carry the
# project's name so that they collide with nothing there.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR)
  # Not the multiarch folder that GNUInstallDirs picks for /usr: one layout for every prefix.
  set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)

set(LAUNCHER_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/launcher)
file(RELATIVE_PATH LAUNCHER_DATA_FROM_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/launcher)
file(RELATIVE_PATH LAUNCHER_LIBDIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
# The build tree's data folder, where the built libraries (build/lib) look for it.
cmake_path(ABSOLUTE_PATH LAUNCHER_DATA_FROM_LIBDIR BASE_DIRECTORY ${CMAKE_BINARY_DIR}/lib NORMALIZE
           OUTPUT_VARIABLE LAUNCHER_BUILD_DATA_DIR)
cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${LAUNCHER_BUILD_DATA_DIR}" NORMALIZE data_in_build)
if(NOT data_in_build)
  message(FATAL_ERROR "the data folder (${CMAKE_INSTALL_DATADIR}) must be reached from the library folder "
                      "(${CMAKE_INSTALL_LIBDIR}) without leaving the prefix's top")
endif()
