/*
 * Loads the server's certificate chain and key, masks stop signals and turns an escaped exception
 * into exit status 1. The functions share no state; a file that can't be read comes back as a
 * failed Result, not as an exception.
 */
#include "program_support.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "platform/read_file.h"

#ifndef KOVRAPLUS_SANDBOX_PKI_DIR
#error "KOVRAPLUS_SANDBOX_PKI_DIR must name the build's sandbox PKI directory"
#endif

namespace kovraplus::sandbox {

namespace {

constexpr std::size_t PEM_LIMIT = 1024 * 1024;

}  // namespace

std::filesystem::path built_pki_dir() {
  return KOVRAPLUS_SANDBOX_PKI_DIR;
}

Result<ServerIdentity> read_server_identity(const std::filesystem::path& dir) {
  ServerIdentity identity;
  // Ties each file name to the member it fills, so both files get the same size limit and error
  // text. The first failure returns at once, and a half-filled identity never reaches the caller.
  for (auto [name, text] : {std::pair{"server_chain.pem", &identity.certificate_chain_pem},
                            std::pair{"leaf.key", &identity.private_key_pem}}) {
    auto pem = platform::read_bounded_file(dir / name, PEM_LIMIT);
    if (!pem) return fail(pem.error().message + " (the program's build makes the sandbox PKI)");
    *text = std::move(*pem);
  }
  return identity;
}

sigset_t block_signals(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

int run_guarded(const char* program, int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

}  // namespace kovraplus::sandbox
