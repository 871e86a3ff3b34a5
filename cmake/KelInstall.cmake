# Installation: the libraries with versioned sonames, the public headers,
# the default installation tree, a CMake package and a pkg-config file.
#
# Every shared library of the project (the support library and each
# platform library) registers itself with kel_install_library(), which
# gives it the project's version and soname, lets the installed copies find
# each other through $ORIGIN, and adds it and its public headers to the one
# export set.  A new platform library is one such call in its CMakeLists.txt.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where the default installation tree (share/ of the source tree) goes; the
# intl stand-in falls back to it when TABRIX is not set.  Installed, the
# library finds it relative to its own directory
# (KEL_INSTALL_HOME_FROM_LIBDIR, for example "../share/tabrix"), so that the
# install works under a prefix given at install time, after a move and in
# a DESTDIR staging copy; the configured full path is the last resort.  A
# home or a library directory given as an absolute path has no relative
# form: the library then knows the configured path alone.
set(KEL_INSTALL_HOMEDIR "${CMAKE_INSTALL_DATADIR}/tabrix" CACHE STRING
    "Installation home directory, relative to the prefix")
if(IS_ABSOLUTE "${KEL_INSTALL_HOMEDIR}")
  set(KEL_INSTALL_FULL_HOMEDIR "${KEL_INSTALL_HOMEDIR}")
else()
  set(KEL_INSTALL_FULL_HOMEDIR "${CMAKE_INSTALL_PREFIX}/${KEL_INSTALL_HOMEDIR}")
endif()
set(KEL_INSTALL_HOME_FROM_LIBDIR "")
if(NOT IS_ABSOLUTE "${KEL_INSTALL_HOMEDIR}" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  file(RELATIVE_PATH KEL_INSTALL_HOME_FROM_LIBDIR "/${CMAKE_INSTALL_LIBDIR}" "/${KEL_INSTALL_HOMEDIR}")
endif()

set(KEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/tbxkeln64")

# kel_install_library(<target> [HEADERS <header>...])
#   Headers are absolute or relative to the calling folder.  Include folders
#   that the target gives its users from the source tree are kept for the
#   build tree only; installed, the users get the installed include folder.
function(kel_install_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  if(dirs)
    foreach(d IN LISTS dirs)
      if(d MATCHES "^\\$<")
        list(APPEND wrapped "${d}")
      else()
        list(APPEND wrapped "$<BUILD_INTERFACE:${d}>")
      endif()
    endforeach()
  endif()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
  set_property(GLOBAL APPEND PROPERTY KEL_INSTALL_TARGETS ${target})
  foreach(h IN LISTS arg_HEADERS)
    get_filename_component(h ${h} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KEL_INSTALL_HEADERS ${h})
  endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt, after every
# library has registered itself.
function(kel_install_all)
  get_property(targets GLOBAL PROPERTY KEL_INSTALL_TARGETS)
  get_property(headers GLOBAL PROPERTY KEL_INSTALL_HEADERS)
  install(TARGETS ${targets} EXPORT tbxkeln64Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      NAMELINK_COMPONENT Development)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/share)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/ DESTINATION ${KEL_INSTALL_HOMEDIR})
  endif()

  install(EXPORT tbxkeln64Targets NAMESPACE tbxkeln64:: DESTINATION ${KEL_INSTALL_CMAKEDIR}
    COMPONENT Development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tbxkeln64Config.cmake.in
    ${PROJECT_BINARY_DIR}/tbxkeln64Config.cmake INSTALL_DESTINATION ${KEL_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/tbxkeln64ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/tbxkeln64Config.cmake ${PROJECT_BINARY_DIR}/tbxkeln64ConfigVersion.cmake
    DESTINATION ${KEL_INSTALL_CMAKEDIR} COMPONENT Development)

  # pkg-config: the platform libraries are found by the support library's
  # own dependencies at run time, so a program links -ltbxkeln64 alone.
  # The paths are relative to the file's own place (${pcfiledir}), so that
  # the file stays right under any prefix; a directory given as an absolute
  # path stays absolute.
  set(pcdir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(IS_ABSOLUTE "${pcdir}")
    set(KEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH up "/${pcdir}" "/")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(KEL_PC_PREFIX "\${pcfiledir}/${up}")
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(KEL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(KEL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  if(IS_ABSOLUTE "${KEL_INSTALL_HOMEDIR}")
    set(KEL_PC_HOMEDIR "${KEL_INSTALL_HOMEDIR}")
  else()
    set(KEL_PC_HOMEDIR "\${prefix}/${KEL_INSTALL_HOMEDIR}")
  endif()
  set(KEL_PC_PRIVATE "")
  foreach(t IN LISTS targets)
    if(NOT t STREQUAL "tbxkeln64")
      string(APPEND KEL_PC_PRIVATE " -l${t}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tbxkeln64.pc.in ${PROJECT_BINARY_DIR}/tbxkeln64.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tbxkeln64.pc DESTINATION ${pcdir}
    COMPONENT Development)
endfunction()
