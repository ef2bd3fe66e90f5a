# Shared target settings for the project's own code.
include(PrecompiledHeaders)

function(kovraplus_warning_flags target)
  # g++ 12 reports Asio's coroutine frame allocator as a mismatched new/delete (a false positive).
  # In a unity build every source is an included file, and g++ then reports each type of an
  # anonymous namespace that a coroutine frame or a class of that source holds.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                                           -Wno-missing-field-initializers
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>
                                           $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
endfunction()

# A target of the project's own code: its warnings and its folder's precompiled header.
function(kovraplus_warnings target)
  kovraplus_warning_flags(${target})
  kovraplus_precompiled_headers(${target})
endfunction()

# kovraplus_module(<module> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# Defines the static library kovraplus_<module> with src/ as its include root.
function(kovraplus_module module)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(kovraplus_${module} STATIC ${M_SOURCES})
  kovraplus_warnings(kovraplus_${module})
  target_include_directories(kovraplus_${module} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(kovraplus_${module} PUBLIC BOOST_ASIO_NO_DEPRECATED)
  target_link_libraries(kovraplus_${module} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_DEPS})
endfunction()

# kovraplus_test(<name> SOURCES ... DEPS ...)
# One GoogleTest binary per module, registered with CTest case by case.
function(kovraplus_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${T_SOURCES})
  kovraplus_warnings(test_${name})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock kovraplus_test_main)
  include(GoogleTest)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}." TEST_LIST test_${name}_TESTS)
  # A list given to gtest_discover_tests' PROPERTIES keeps only its first value, so the labels are
  # set once the tests are discovered, on every test of the binary.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_labels.cmake)
  file(WRITE ${labels_file}
       "foreach(test \${test_${name}_TESTS})\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS};unit\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
