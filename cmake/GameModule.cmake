# launcher_add_game_module(<name> SOURCES <files...> [LIBS <libs...>] [OUTPUT_NAME <file name>])
#
# Builds a game code module: a MODULE library (loaded at run time, never linked) against the
# launcher library `launchercore` and the code-module runtime `hotcode`, the way every game team
# builds theirs. The module declares its types and methods with the macros of
# platform/hotcode/ModuleTableBuilder.h. The file is <name>.so (or OUTPUT_NAME.so) in the build's
# lib folder; $<TARGET_FILE:<name>> gives its path, e.g. for packing it as a raw file.
#
# - Every symbol must resolve when the module is linked (-z defs), so a missing launcher symbol is a
#   build error and not a load failure on a device.
# - Symbols keep default visibility: the templates of the launcher's headers that the module
#   instantiates (singletons, class-wide fields) must bind to the launcher's own copies, so that the
#   module and the host see one instance of each.
#
# In this source tree the targets are launchercore and hotcode; a game team's project that found the
# installed package (find_package(launcher)) gets launcher::launchercore and launcher::hotcode.
function(launcher_add_game_module name)
  cmake_parse_arguments(M "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(TARGET launchercore AND TARGET hotcode)
    set(core launchercore hotcode)
  elseif(TARGET launcher::launchercore AND TARGET launcher::hotcode)
    set(core launcher::launchercore launcher::hotcode)
  else()
    message(FATAL_ERROR "launcher_add_game_module(${name}): the launcher targets must exist first (find_package(launcher))")
  endif()
  add_library(${name} MODULE ${M_SOURCES} ${M_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${core} ${M_LIBS})
  # clang links its sanitizer runtimes into executables only, so a sanitized module resolves them at
  # load time; the normal build keeps the check.
  if(NOT (LAUNCHER_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${name} PRIVATE LINKER:-z,defs)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  if(M_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
endfunction()
