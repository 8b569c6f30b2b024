# Shared helpers for the project's targets. Every folder globs its own sources so
# that adding a class never means editing a shared list.

set(PURGELANE_WARNINGS -Wall -Wextra -Werror -Wno-error=deprecated-declarations)

# purgelane_library(<target> DIR <folder> [DEPS <targets...>])
# A static library made of every .cpp below <folder> (not recursing into sub-folders
# that have their own CMakeLists.txt).
function(purgelane_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${target} PRIVATE ${PURGELANE_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# purgelane_test(<target> DIR <folder> DEPS <targets...>)
# One GoogleTest executable per tested folder; tests are discovered when ctest runs
# so a build never has to start the GUI.
function(purgelane_test target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${target} ${_srcs})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${target} PRIVATE ${PURGELANE_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} purgelane_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    PURGELANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PURGELANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PURGELANE_APP_DIR="${PURGELANE_APP_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PURGELANE_BUILD_DIR=${PROJECT_BINARY_DIR}" TIMEOUT 300)
endfunction()
