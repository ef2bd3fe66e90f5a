# Writes OUTPUT: the public root list of the authentication client, every *.crt of ROOTS_DIR (the
# distribution's copy of the web's public root store) in name order, as one PEM text.
# Run with: cmake -DROOTS_DIR=... -DOUTPUT=... -P embed_public_roots.cmake
file(GLOB files LIST_DIRECTORIES false RELATIVE ${ROOTS_DIR} ${ROOTS_DIR}/*.crt)
list(SORT files)
set(pem "")
set(count 0)
foreach(name IN LISTS files)
  file(READ ${ROOTS_DIR}/${name} block)
  if(block MATCHES "\\)PEM\"")
    message(FATAL_ERROR "${ROOTS_DIR}/${name} would end the string literal")
  endif()
  string(APPEND pem "${block}")
  if(NOT pem MATCHES "\n$")
    string(APPEND pem "\n")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates in ${ROOTS_DIR} (install the ca-certificates package)")
endif()
set(content "// Generated from ${ROOTS_DIR} at build time (${count} roots). Do not edit.
#include \"api/public_roots.h\"

namespace kovraplus::api {

namespace {
constexpr char ROOTS[] = R\"PEM(${pem})PEM\";
}  // namespace

std::string_view public_root_certificates() { return {ROOTS, sizeof ROOTS - 1}; }

}  // namespace kovraplus::api
")
# Only touch the output when it changes, so an unchanged list rebuilds nothing.
file(WRITE ${OUTPUT}.new "${content}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
