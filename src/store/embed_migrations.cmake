# Writes OUTPUT: a C++ table of every file in MIGRATIONS_DIR (name and bytes), sorted by name.
# Run with: cmake -DMIGRATIONS_DIR=... -DOUTPUT=... -P embed_migrations.cmake
file(GLOB files LIST_DIRECTORIES false RELATIVE ${MIGRATIONS_DIR} ${MIGRATIONS_DIR}/*)
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  file(READ ${MIGRATIONS_DIR}/${name} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char file_${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(file_${index}), sizeof(file_${index}) - 1)},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "no migration files in ${MIGRATIONS_DIR}")
endif()
set(content "// Generated from migrations/ at build time. Do not edit.
#include \"store/migrations.h\"

namespace kovraplus::store {

namespace {
${arrays}
const MigrationFile files[] = {
${entries}};
}  // namespace

std::span<const MigrationFile> embedded_migrations() { return files; }

}  // namespace kovraplus::store
")
# Only touch the output when it changes, so unchanged scripts rebuild nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
