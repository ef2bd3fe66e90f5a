# The general commands' sources and libraries; src/command/CMakeLists.txt compiles them into
# kovraplus_command.
find_package(PNG REQUIRED)
pkg_check_modules(COMMAND_GENERAL_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

set(general ${CMAKE_CURRENT_LIST_DIR})
list(APPEND COMMAND_GENERAL_SOURCES
  ${general}/web_client.cpp
  ${general}/image.cpp
  ${general}/image_command.cpp
  ${general}/window.cpp
  ${general}/device.cpp
  ${general}/files.cpp
  ${general}/fetch.cpp
  ${general}/screenshot.cpp
  ${general}/probe.cpp
  ${general}/database.cpp)
list(APPEND COMMAND_GENERAL_DEPS
  kovraplus_platform
  kovraplus_store
  kovraplus_context
  PNG::PNG
  PkgConfig::COMMAND_GENERAL_GLIB
  Boost::url)
