# engine_add_layer(<name> [LINK <targets>...])
# One static library per folder under src/, made of every source file in it
# (sub-folders included) except files ending in _main.cpp, which are programs.
function(engine_add_layer name)
  cmake_parse_arguments(L "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// layer ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(engine_${name} STATIC ${srcs})
  add_library(engine::${name} ALIAS engine_${name})
  target_include_directories(engine_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(engine_${name} PUBLIC ${L_LINK})
endfunction()

# engine_add_tests(<layer> [SHARDS n]): one GoogleTest program per layer from
# tests/<layer>; its whole-program run is split into n processes (4 unless
# given).
function(engine_add_tests layer)
  cmake_parse_arguments(T "" "SHARDS" "" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${layer}_tests ${srcs})
  target_link_libraries(${layer}_tests PRIVATE engine_test_support engine::${layer}
                        GTest::gtest GTest::gmock)
  # One CTest test per test suite, found after each build of the program.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${layer}_suites.cmake)
  set(test_env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
  add_custom_command(TARGET ${layer}_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${layer}_tests>
            -D CTEST_FILE=${ctest_file} -D PREFIX=${layer}: -D LABEL=${layer}
            -D WORKDIR=${PROJECT_SOURCE_DIR} -D "TEST_ENV=${test_env}"
            -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuitesScan.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${layer}_suites_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\n"
    "else()\n  add_test(${layer}_tests_NOT_BUILT ${layer}_tests_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  # The same program once more as a whole, split into a few processes that
  # each run every n-th test of every suite: a test that passes only after
  # (or only without) another suite's tests fails here. Leaks are looked for
  # in the runs above: with the threads of many suites' libraries alive at
  # exit, the leak checker's own thread tracer crashes now and then here.
  # Each process stays a few minutes at most on a machine four times as busy
  # as a quiet one, well inside the test command's timeout.
  set(shards 4)
  if(T_SHARDS)
    set(shards ${T_SHARDS})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${layer}:mixed_${index} COMMAND ${layer}_tests)
    set_tests_properties(${layer}:mixed_${index} PROPERTIES
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} LABELS ${layer}
      ENVIRONMENT "${test_env};ASAN_OPTIONS=detect_leaks=0;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# engine_use_headers(<layer> <targets>...): the headers (include folders,
# definitions, options) of outside libraries that the layer calls without
# linking them: it opens them itself when first used (platform/base/lazy_library.h).
function(engine_use_headers name)
  foreach(lib ${ARGN})
    target_include_directories(engine_${name} SYSTEM PUBLIC
      $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(engine_${name} PUBLIC
      $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(engine_${name} PUBLIC
      $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()
