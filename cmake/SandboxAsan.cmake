# Every target of the folder that includes this (sandbox/ and tests/sandbox/), with AddressSanitizer
# when asked. A program elsewhere that links one of the sandbox's libraries (the stream and window
# tests) links the runtime and its settings (sandbox/asan_defaults.cpp) too.
# Those targets are compiled at -O1 then, AddressSanitizer's usual level: a fifth less compile time
# than -O2 for code that only the tests and the browser flows run (a sandbox built for scripts/run,
# without the sanitizer, keeps the build type's level).
if(KOVRAPLUS_SANDBOX_ASAN)
  add_compile_options(-O1 -fsanitize=address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
  function(kovraplus_sandbox_asan_interface dir)
    # An object of its own, also in a unity build: the libraries carry it too, and a unity object
    # of a library that holds it would define the settings a second time beside the program's.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/sandbox/asan_defaults.cpp DIRECTORY ${dir}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        target_link_options(${target} INTERFACE -fsanitize=address)
        target_sources(${target} INTERFACE ${CMAKE_SOURCE_DIR}/sandbox/asan_defaults.cpp)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      kovraplus_sandbox_asan_interface(${subdir})
    endforeach()
  endfunction()
  cmake_language(DEFER CALL kovraplus_sandbox_asan_interface ${CMAKE_CURRENT_SOURCE_DIR})
endif()
