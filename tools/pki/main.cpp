// kovraplus_pki_tool <out_dir> <label> <name>...
// Writes a fresh chain for the given server names: bundle.pem (the four certificates a client
// trusts), leaf.pem, leaf.key (owner-only) and server_chain.pem (what the server presents).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "pki/pki.h"

namespace {

namespace fs = std::filesystem;

// Removing the old file first makes the stream create a new one, instead of writing through a
// symbolic link or into a file that already has other permissions. False means failure, and an
// empty or partial file may then remain.
bool write_file(const fs::path& path, const std::string& text, fs::perms perms) {
  std::error_code ec;
  fs::remove(path, ec);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Narrow the permissions before the key reaches the disk.
    fs::permissions(path, perms, ec);
    if (ec) return false;
    out << text;
    // A full disk often shows only when the buffer is written out; the stream's destructor would
    // swallow that error.
    if (!out.flush()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name, the directory, the label and at least one server name make four.
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <out_dir> <label> <name>...\n", argv[0]);
    return 2;
  }
  const fs::path out_dir = argv[1];
  const std::vector<std::string> names(argv + 3, argv + argc);
  auto chain = kovraplus::pki::make_chain(argv[2], names);
  if (!chain) {
    std::fprintf(stderr, "kovraplus_pki_tool: %s\n", chain.error().message.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // An existing directory is no error, so ec is tested rather than the returned bool.
  if (ec) {
    std::fprintf(stderr, "kovraplus_pki_tool: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
    return 1;
  }
  const auto public_perms =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const auto private_perms = fs::perms::owner_read | fs::perms::owner_write;
  const struct {
    const char* name;
    std::string text;
    fs::perms perms;
  } files[] = {{"bundle.pem", chain->bundle_pem(), public_perms},
               {"leaf.pem", chain->leaf_pem, public_perms},
               {"leaf.key", chain->leaf_key_pem, private_perms},
               {"server_chain.pem", chain->server_chain_pem(), public_perms}};
  // Stops at the first failure and leaves the files written before it in place.
  for (const auto& file : files) {
    if (!write_file(out_dir / file.name, file.text, file.perms)) {
      std::fprintf(stderr, "kovraplus_pki_tool: cannot write %s\n", (out_dir / file.name).c_str());
      return 1;
    }
  }
  return 0;
}
