# acs_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS ...] [TIMEOUT s])
#
# One GoogleTest program registered as one ctest test. Labels choose the runs of scripts/test:
#   unit  - no display needed; also run under ASan+UBSan
#   tsan  - also run under ThreadSanitizer
#   gui   - needs Qt (offscreen)
#   e2e   - drives several deliverables together
# DEPENDS names programs or modules the test starts or loads (acsim, drivers), so that building the
# test builds them too; the test finds them through ACS_BIN_DIR / ACS_LIB_DIR (tests/support).

find_package(GTest REQUIRED)
enable_testing()

add_custom_target(unit_tests)
add_custom_target(tsan_tests)

function(acs_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if("unit" IN_LIST T_LABELS)
    add_dependencies(unit_tests ${name})
  endif()
  if("tsan" IN_LIST T_LABELS)
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()
