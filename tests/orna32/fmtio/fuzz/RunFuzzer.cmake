# cmake -DSOURCE_DIR=<fuzz folder> -DBINARY_DIR=<build folder> -DSECONDS=<n> [-DFUZZ_TARGET=<name>] -P RunFuzzer.cmake
# Builds the fuzz target (the folder's project, fmtio_fuzzer unless FUZZ_TARGET names another) with clang and
# runs it for SECONDS; any finding fails the run.
if(NOT FUZZ_TARGET)
  set(FUZZ_TARGET fmtio_fuzzer)
endif()
find_program(CLANGXX NAMES clang++-14 clang++ REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
    -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j2 RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the fuzz target failed")
endif()
file(MAKE_DIRECTORY ${BINARY_DIR}/corpus)
execute_process(COMMAND ${BINARY_DIR}/${FUZZ_TARGET} -max_total_time=${SECONDS} -max_len=4096
    -artifact_prefix=${BINARY_DIR}/ ${BINARY_DIR}/corpus ${SOURCE_DIR}/seeds
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the fuzz target found a fault (artifact in ${BINARY_DIR})")
endif()
