// What the sandbox's programs share at start: the server identity of the test PKI folder the build
// makes, the stop signals that the main thread waits for, and main's last-resort error line.
//
// Threads: call them from main before any other thread starts.
#pragma once

#include <signal.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "common/result.h"

namespace kovraplus::sandbox {

struct ServerIdentity {
  std::string certificate_chain_pem;  // DIR/server_chain.pem: the leaf, then its issuers
  std::string private_key_pem;        // DIR/leaf.key
};

// The folder where the build made the deployment's test PKI.
std::filesystem::path built_pki_dir();

// Errors name the file and say that the program's build makes the folder.
Result<ServerIdentity> read_server_identity(const std::filesystem::path& dir);

// Blocks `signals` in the calling thread, so that threads started later inherit the mask and only a
// sigwait on the returned set sees them.
sigset_t block_signals(std::initializer_list<int> signals);

// Runs `run`; an exception that escapes it is printed as "<program>: <what>" and ends with status 1.
int run_guarded(const char* program, int (*run)(int, char**), int argc, char** argv);

}  // namespace kovraplus::sandbox
