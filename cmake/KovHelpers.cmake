# Small declarations so that each folder's CMakeLists.txt only lists its sources and links.

set(KOV_WARNINGS -Wall -Wextra)

# The hot loops are built for the baseline, AVX2 and AVX-512 and must give one result in every
# build. AVX-512 brings fused multiply-adds, and GCC contracts a * b + c into one whenever the
# target has them, which rounds once instead of twice: contraction stays off everywhere.
add_compile_options(-ffp-contract=off)

# The GNU linker spent several seconds on each of the sixty programs (more with the sanitizers'
# debug information): LLVM's linker, where installed, links each in about one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KOV_HAVE_LLD)
if(KOV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The libFuzzer harnesses run under the same two sanitizers as the tests, with coverage on top,
# so one tree built with both options serves the tests and the harnesses alike.
if(KOV_SANITIZE OR KOV_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KOV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(KOV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# kov_add_library(NAME SRCS ... [PUBLIC_LINK_LIBS ...] [PRIVATE_LINK_LIBS ...])
function(kov_add_library name)
  cmake_parse_arguments(ARG "" "" "SRCS;PUBLIC_LINK_LIBS;PRIVATE_LINK_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SRCS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/library
                                            ${PROJECT_SOURCE_DIR}/application)
  target_compile_options(${name} PRIVATE ${KOV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK_LIBS} PRIVATE ${ARG_PRIVATE_LINK_LIBS})
endfunction()

# kov_add_test(NAME SRCS ... [LINK_LIBS ...]): one GoogleTest program, known to CTest case by case
# or as a whole (KOV_TEST_EACH_CASE).
function(kov_add_test name)
  if(NOT KOV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SRCS;LINK_LIBS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_compile_options(${name} PRIVATE ${KOV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
                             KOV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  if(KOV_TEST_EACH_CASE)
    # Listing a program's cases starts it; on a machine busy with other builds and tests that
    # can take far longer than CMake's default of 5 s, and one slow listing fails the whole run.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()

# kov_add_benchmark(NAME SRCS ... [LINK_LIBS ...])
function(kov_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SRCS;LINK_LIBS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_compile_options(${name} PRIVATE ${KOV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK_LIBS} benchmark::benchmark
                                        benchmark::benchmark_main)
endfunction()

# kov_add_fuzzer(NAME SRCS ... [LINK_LIBS ...]): a libFuzzer harness, run by the test script.
function(kov_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SRCS;LINK_LIBS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_compile_options(${name} PRIVATE ${KOV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINK_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
