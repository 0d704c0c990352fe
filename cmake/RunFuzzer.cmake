# cmake -DSOURCE_DIR=<fuzz project> -DBINARY_DIR=<build folder> -DSECONDS=<n> [-DFUZZER=<target>]
#   [-DMAX_LEN=<bytes>] -P RunFuzzer.cmake
# Builds a fuzz project with clang (C++20, through ccache) and runs one of its targets for SECONDS; any
# finding fails the run.
# Seeds come from <SOURCE_DIR>/seeds/<FUZZER> when that folder exists, else from <SOURCE_DIR>/seeds.
if(NOT FUZZER)
  set(FUZZER fmtio_fuzzer)
endif()
if(NOT MAX_LEN)
  set(MAX_LEN 4096)
endif()
find_program(CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(CCACHE ccache)
set(LAUNCHER)
if(CCACHE)
  set(LAUNCHER -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
    -DCMAKE_CXX_COMPILER=${CLANGXX} ${LAUNCHER} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_STANDARD=20 -DCMAKE_CXX_STANDARD_REQUIRED=ON
  RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${FUZZER} -j2 RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the fuzz target failed")
endif()
set(SEEDS ${SOURCE_DIR}/seeds/${FUZZER})
if(NOT IS_DIRECTORY ${SEEDS})
  set(SEEDS ${SOURCE_DIR}/seeds)
endif()
file(MAKE_DIRECTORY ${BINARY_DIR}/corpus/${FUZZER})
execute_process(COMMAND ${BINARY_DIR}/${FUZZER} -max_total_time=${SECONDS} -max_len=${MAX_LEN}
    -artifact_prefix=${BINARY_DIR}/${FUZZER}- ${BINARY_DIR}/corpus/${FUZZER} ${SEEDS}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the fuzz target ${FUZZER} found a fault (artifact in ${BINARY_DIR})")
endif()
