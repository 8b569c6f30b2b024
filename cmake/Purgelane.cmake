# Shared helpers for the project's targets. Every folder globs its own sources so
# that adding a class never means editing a shared list, and every library takes
# its place in the layer table (cmake/layers.txt, described in ARCHITECTURE.md).

# Warnings stop the build only where the project's own checks ask for it
# (scripts/setup configures build/ with PURGELANE_WERROR on, and scripts/test turns
# it on there): another compiler or build type than those checks use may warn about
# what they do not, and a packager's or user's build must not stop on that.
option(PURGELANE_WERROR "Treat compiler warnings as errors" OFF)
set(PURGELANE_WARNINGS -Wall -Wextra)
if(PURGELANE_WERROR)
  list(APPEND PURGELANE_WARNINGS -Werror -Wno-error=deprecated-declarations)
endif()

# Off by default, so that a missing include never hides behind a precompiled one;
# on a loaded machine it makes a clean build several times faster.
option(PURGELANE_PCH "Precompile the common Qt and standard headers" OFF)

# The precompiled headers of a target, when PURGELANE_PCH is on: Qt Core for all,
# Qt Widgets for those that link it, GoogleTest for tests.
function(purgelane_precompile target)
  if(NOT PURGELANE_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "WIDGETS;TEST" "" "" ${ARGN})
  set(_h <QByteArray> <QList> <QString> <QStringList> <QObject> <QHash> <QMap> <QVariant> <QDateTime>
         <memory> <vector> <functional> <string> <optional>)
  if(ARG_WIDGETS)
    list(APPEND _h <QWidget> <QPainter> <QImage> <QApplication>)
  endif()
  if(ARG_TEST)
    list(APPEND _h <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_h})
endfunction()

# The layer table: folder -> rank.
file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/layers.txt" _purgelane_layer_lines REGEX "^[A-Za-z]")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/cmake/layers.txt")
foreach(_line ${_purgelane_layer_lines})
  string(REGEX MATCH "^([^ \t]+)[ \t]+([0-9]+)" _m "${_line}")
  set_property(GLOBAL PROPERTY "PURGELANE_RANK_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()

# The rank of a folder (relative to the source root): its own entry, else that of
# the nearest listed folder above it; empty when none is listed.
function(purgelane_rank_of folder out)
  set(_f "${folder}")
  while(NOT _f STREQUAL "" AND NOT _f STREQUAL ".")
    get_property(_r GLOBAL PROPERTY "PURGELANE_RANK_${_f}")
    if(NOT _r STREQUAL "")
      set(${out} "${_r}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(_f "${_f}" DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Lays out <target>'s public include root: ${build}/include/<target>/<folder>/<name>.h,
# one link per header of <folder>. Whoever links the library finds its headers by
# the same root-relative paths as everywhere ("ui/window/WindowBRX.h"), and only
# the headers of libraries it links: an include of a layer it does not depend on
# fails to compile.
function(purgelane_public_headers target dir)
  file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${dir}")
  set(_root "${PROJECT_BINARY_DIR}/include/${target}")
  file(GLOB _headers CONFIGURE_DEPENDS "${dir}/*.h")
  file(REMOVE_RECURSE "${_root}")
  file(MAKE_DIRECTORY "${_root}/${_rel}")
  foreach(_h ${_headers})
    get_filename_component(_name "${_h}" NAME)
    file(CREATE_LINK "${_h}" "${_root}/${_rel}/${_name}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${_root}")
endfunction()

# The folder of a library or program relative to the source root, and its rank;
# stops the configuration when the layer table does not list the folder.
function(purgelane_place target dir outRel outRank)
  file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${dir}")
  purgelane_rank_of("${_rel}" _rank)
  if(_rank STREQUAL "")
    message(FATAL_ERROR "${target}: folder ${_rel} is not in cmake/layers.txt; give it a rank there")
  endif()
  set(${outRel} "${_rel}" PARENT_SCOPE)
  set(${outRank} "${_rank}" PARENT_SCOPE)
endfunction()

# What libraries and programs share once their target exists: the folder's headers
# as the include root, warnings, moc, the rank, the dependencies and the
# precompiled headers.
function(purgelane_finish target dir rel rank scope deps)
  purgelane_public_headers(${target} "${dir}")
  target_compile_options(${target} PRIVATE ${PURGELANE_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON PURGELANE_RANK "${rank}" PURGELANE_FOLDER "${rel}")
  if(deps)
    target_link_libraries(${target} ${scope} ${deps})
  endif()
  if("Qt6::Widgets" IN_LIST deps)
    purgelane_precompile(${target} WIDGETS)
  else()
    purgelane_precompile(${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY PURGELANE_LIBRARIES ${target})
endfunction()

# purgelane_library(<target> [DIR <folder>] [DEPS <targets...>])
# A static library made of every .cpp of <folder> (default: the current one; never
# its sub-folders). The folder must be listed in cmake/layers.txt, and every
# project library in DEPS must rank lower. DEPS are linked PUBLIC: name what the
# library's own sources include, no more.
function(purgelane_library target)
  purgelane_target(LIBRARY ${target} ${ARGN})
endfunction()

# purgelane_executable(<target> [DIR <folder>] [SOURCES <files...>] [DEPS <targets...>])
# A program of the project (not a test): every .cpp of <folder> plus SOURCES,
# ranked like a library so that what it links is checked the same way.
function(purgelane_executable target)
  purgelane_target(EXECUTABLE ${target} ${ARGN})
endfunction()

function(purgelane_target kind target)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  purgelane_place(${target} "${ARG_DIR}" _rel _rank)
  file(GLOB _srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  file(GLOB _hdrs CONFIGURE_DEPENDS "${ARG_DIR}/*.h")
  if(kind STREQUAL "LIBRARY")
    if(NOT _srcs)
      message(FATAL_ERROR "${target}: ${_rel} has no .cpp file; declare the library with its first source")
    endif()
    add_library(${target} STATIC ${_srcs} ${_hdrs})
    set(_scope PUBLIC)
  else()
    add_executable(${target} ${_srcs} ${_hdrs} ${ARG_SOURCES})
    set(_scope PRIVATE)
  endif()
  purgelane_finish(${target} "${ARG_DIR}" "${_rel}" "${_rank}" ${_scope} "${ARG_DEPS}")
endfunction()

# Run once at the end of the top-level list: every project target's direct project
# dependencies must rank strictly lower than the target itself. Together with the
# ranks, that keeps the graph free of cycles.
function(purgelane_check_layers)
  get_property(_targets GLOBAL PROPERTY PURGELANE_LIBRARIES)
  foreach(_t ${_targets})
    get_target_property(_rank ${_t} PURGELANE_RANK)
    get_target_property(_deps ${_t} LINK_LIBRARIES)
    if(NOT _deps)
      continue()
    endif()
    foreach(_d ${_deps})
      if(NOT TARGET ${_d})
        if(_d MATCHES "^pl_|^purgelane")
          message(FATAL_ERROR "${_t} links ${_d}, which no folder declares")
        endif()
        continue()
      endif()
      get_target_property(_drank ${_d} PURGELANE_RANK)
      if(_drank AND NOT _drank LESS _rank)
        get_target_property(_dfolder ${_d} PURGELANE_FOLDER)
        get_target_property(_folder ${_t} PURGELANE_FOLDER)
        message(FATAL_ERROR "${_t} (${_folder}, rank ${_rank}) may not link ${_d} (${_dfolder}, rank ${_drank}): "
                            "dependencies point to lower ranks only (cmake/layers.txt)")
      endif()
    endforeach()
  endforeach()
endfunction()

# purgelane_test(<target> DIR <folder> DEPS <targets...>)
# One GoogleTest executable per tested folder; tests are discovered when ctest runs
# so a build never has to start the GUI. Tests sit above every layer.
# Suites that hold only the body a test runs again in a second process: as the
# unprivileged user when we are root (fixtures::RunTestAsNobody), on an X server of
# its own (fixtures::RunTestOnXServer), or with commands of its own. Their parent tests run them and check that they passed; run alone
# they have nothing to do, so ctest leaves them out rather than report them skipped.
set(PURGELANE_SECOND_PROCESS_SUITES
  "UnprivilegedProbe.*:XServerProbe.*:PrefsChildProcess.*:SmartFolderItemChild.*:SystemChildProcess.*")

function(purgelane_test target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  if(NOT _srcs)
    message(FATAL_ERROR "${target}: ${ARG_DIR} holds no test source")
  endif()
  add_executable(${target} ${_srcs})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${PURGELANE_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} purgelane_test_main GTest::gtest GTest::gmock)
  purgelane_precompile(${target} WIDGETS TEST)
  target_compile_definitions(${target} PRIVATE
    PURGELANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PURGELANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PURGELANE_APP_DIR="${PURGELANE_APP_DIR}")
  gtest_discover_tests(${target}
    TEST_FILTER "-${PURGELANE_SECOND_PROCESS_SUITES}"
    TEST_LIST ${target}_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  purgelane_discovered_tests_environment(${target}_TESTS "QT_QPA_PLATFORM=offscreen"
    "PURGELANE_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# purgelane_discovered_tests_environment(<list variable> <VAR=value>...)
# gtest_discover_tests expands its PROPERTIES as a list more than once, so an
# ENVIRONMENT of several variables reaches the tests as its first variable alone
# (the others become property names). Give such tests their environment here
# instead: <list variable> is the TEST_LIST of a gtest_discover_tests call of this
# folder, and ctest reads the script below after the tests that call discovered.
function(purgelane_discovered_tests_environment listVar)
  if(NOT ARGN)
    message(FATAL_ERROR "purgelane_discovered_tests_environment(${listVar}) names no variable")
  endif()
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${listVar}_environment.cmake")
  file(WRITE "${_script}"
    "if(${listVar})\n"
    "  set_tests_properties(\${${listVar}} PROPERTIES ENVIRONMENT [==[${ARGN}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()

# The tests that look at what is drawn: every one that runs again at backing scale
# factor 2 and its run at scale 1. Their probes follow the font fontconfig picks, and
# that font follows the locale, so CI runs them once more in a locale that gets
# another face (`ctest -L drawing`).
set(PURGELANE_DRAWING_LABEL drawing)

# purgelane_discovered_tests_label(<list variable> [MATCHING <regex>])
# Labels the tests of a gtest_discover_tests call of this folder (<list variable> is
# its TEST_LIST) as drawing tests, only those whose names match <regex> when it is
# given. Those tests exist only when ctest discovers them, so the label is set, as
# the environment above, by a script ctest reads after the discovery; call this
# after the gtest_discover_tests call it names.
function(purgelane_discovered_tests_label listVar)
  cmake_parse_arguments(ARG "" "MATCHING" "" ${ARGN})
  set(_regex "${ARG_MATCHING}")
  if(NOT _regex)
    set(_regex ".")
  endif()
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${listVar}_label.cmake")
  file(WRITE "${_script}"
    "foreach(_test IN LISTS ${listVar})\n"
    "  if(_test MATCHES [==[${_regex}]==])\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS ${PURGELANE_DRAWING_LABEL})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()

# Every target of the tree, from the top folder down.
function(purgelane_all_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    purgelane_all_targets("${_sub}" _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Run once every target exists: a program or library that lays its file into the
# application's bundle must be a dependency of the application's own target, or
# building that target alone gives half a bundle (a helper or a stand-in missing
# from Contents/Resources/Tools), which only a build of everything would hide.
function(purgelane_check_bundle_whole app bundleDir)
  purgelane_all_targets("${PROJECT_SOURCE_DIR}" _all)
  get_target_property(_parts ${app} MANUALLY_ADDED_DEPENDENCIES)
  foreach(_t ${_all})
    if(_t STREQUAL app)
      continue()
    endif()
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      get_target_property(_out ${_t} RUNTIME_OUTPUT_DIRECTORY)
    elseif(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
      get_target_property(_out ${_t} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(NOT _out)
      continue()
    endif()
    cmake_path(IS_PREFIX bundleDir "${_out}" NORMALIZE _inside)
    if(_inside AND NOT _t IN_LIST _parts)
      message(FATAL_ERROR "${_t} lays its file into ${_out}, inside the application's bundle, but ${app} does not "
                          "depend on it: add it to PURGELANE_BUNDLE_PARTS in app/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
