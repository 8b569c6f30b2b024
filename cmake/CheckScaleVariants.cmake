# cmake -DCTEST=<ctest> -DTESTS_DIR=<build>/tests -DLABEL=<label> -P CheckScaleVariants.cmake
# A test that runs again on a screen of backing scale factor 2 (its name ends in
# ".2x" or "_at_2x") must reach its program with QT_SCALE_FACTOR=2 and the
# offscreen platform; without them it only repeats the run at scale 1. It must
# also carry LABEL, the label of the drawing tests, which CI runs once more in a
# locale whose system font is another. ctest is asked for the tests below
# TESTS_DIR, whose own Testing/ folder it writes, so the log of the ctest run that
# started this check stays whole.
cmake_minimum_required(VERSION 3.25)

foreach(_v CTEST TESTS_DIR LABEL)
  if(NOT ${_v})
    message(FATAL_ERROR "CheckScaleVariants.cmake: ${_v} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${CTEST}" --test-dir "${TESTS_DIR}" --show-only=json-v1 -R "(\\.2x|_at_2x)$"
  OUTPUT_VARIABLE _json
  RESULT_VARIABLE _rc
  ERROR_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${TESTS_DIR} (${_rc})")
endif()

string(JSON _count LENGTH "${_json}" tests)
if(_count EQUAL 0)
  message(FATAL_ERROR "no test at scale 2 in ${TESTS_DIR}")
endif()
set(_wanted "QT_SCALE_FACTOR=2" "QT_QPA_PLATFORM=offscreen")
set(_bad "")
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  string(JSON _test GET "${_json}" tests ${_i})
  string(JSON _name GET "${_test}" name)
  set(_env "")
  set(_labels "")
  string(JSON _props ERROR_VARIABLE _none GET "${_test}" properties)
  if(NOT _none)
    string(JSON _nprops LENGTH "${_props}")
    math(EXPR _plast "${_nprops} - 1")
    foreach(_p RANGE ${_plast})
      string(JSON _pname GET "${_props}" ${_p} name)
      if(_pname STREQUAL "ENVIRONMENT" OR _pname STREQUAL "LABELS")
        string(JSON _values GET "${_props}" ${_p} value)
        string(JSON _nvalues LENGTH "${_values}")
        if(_nvalues GREATER 0)
          math(EXPR _vlast "${_nvalues} - 1")
          foreach(_k RANGE ${_vlast})
            string(JSON _value GET "${_values}" ${_k})
            if(_pname STREQUAL "ENVIRONMENT")
              list(APPEND _env "${_value}")
            else()
              list(APPEND _labels "${_value}")
            endif()
          endforeach()
        endif()
      endif()
    endforeach()
  endif()
  foreach(_w ${_wanted})
    if(NOT _w IN_LIST _env)
      list(APPEND _bad "${_name}: ENVIRONMENT lacks ${_w} (it holds: ${_env})")
    endif()
  endforeach()
  if(NOT LABEL IN_LIST _labels)
    list(APPEND _bad "${_name}: LABELS lacks ${LABEL} (it holds: ${_labels})")
  endif()
endforeach()

list(LENGTH _bad _nbad)
if(_nbad GREATER 0)
  list(JOIN _bad "\n  " _lines)
  message(FATAL_ERROR "${_nbad} of the ${_count} tests at scale 2 would run without their environment or label:\n  ${_lines}")
endif()
message(STATUS "${_count} tests at scale 2, each with ${_wanted} ${LABEL}")
