# acs_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS ...] [TIMEOUT s])
#
# One GoogleTest program registered as one ctest test. Labels choose the runs of scripts/test:
#   unit  - no display needed; also run under ASan+UBSan
#   tsan  - also run under ThreadSanitizer
#   gui   - needs Qt (offscreen)
#   e2e   - drives several deliverables together
#   fuzz  - a libFuzzer target run briefly (acs_add_fuzz_test below); built with ASan+UBSan of its own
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

# acs_add_fuzz_test(<fuzzer> PROJECT <folder> [MAX_LEN bytes] [SECONDS s])
#
# A libFuzzer target of a fuzz project (its own CMake project, built with clang, ASan and UBSan by
# RunFuzzer.cmake). The test (label fuzz) runs it for a few seconds; the target <fuzzer>_long runs it for ten
# minutes (`cmake --build build/test --target <fuzzer>_long`, under nice). Fuzzers of one project share
# its build folder, so their tests take turns.
set(ACS_RUN_FUZZER ${CMAKE_CURRENT_LIST_DIR}/RunFuzzer.cmake)
add_custom_target(fuzz_long)
function(acs_add_fuzz_test fuzzer)
  cmake_parse_arguments(F "" "PROJECT;MAX_LEN;SECONDS" "" ${ARGN})
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 5)
  endif()
  get_filename_component(project_dir ${F_PROJECT} ABSOLUTE)
  file(RELATIVE_PATH build_name ${PROJECT_SOURCE_DIR} ${project_dir})
  string(REPLACE "/" "_" build_name ${build_name})
  set(build_dir ${PROJECT_BINARY_DIR}/fuzz/${build_name})
  set(run -DSOURCE_DIR=${project_dir} -DBINARY_DIR=${build_dir} -DFUZZER=${fuzzer} -DMAX_LEN=${F_MAX_LEN})
  add_test(NAME ${fuzzer} COMMAND ${CMAKE_COMMAND} ${run} -DSECONDS=${F_SECONDS} -P ${ACS_RUN_FUZZER})
  set_tests_properties(${fuzzer} PROPERTIES LABELS fuzz TIMEOUT 900 RESOURCE_LOCK ${build_dir})
  add_custom_target(${fuzzer}_long COMMAND ${CMAKE_COMMAND} ${run} -DSECONDS=600 -P ${ACS_RUN_FUZZER} USES_TERMINAL)
  add_dependencies(fuzz_long ${fuzzer}_long)
endfunction()
