// The stored form of tokens and of the login answer in the session table: AES-256-GCM under a
// random per-value nonce and a random data key that lives in the desktop keyring (Secret Service),
// or, where no keyring answers, in a file only the user can read.
// Threads: any. Blocking: the first use in a process reaches the keyring over D-Bus (or reads the
// key file); the key is then held in memory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::auth {

// Where the data key lives; chosen once per process: the Secret Service when one answers, else
// fallback_file (empty: no file, the key stays in memory for this process only).
struct KeyStoreSettings {
  std::filesystem::path fallback_file;
  bool try_keyring = true;
};

// Called at start-up, before the first value is stored or read, with <app data dir>/storage.key.
void configure_key_store(KeyStoreSettings settings);

// The stored form of `plain`: standard base64 of a version byte, the 12-byte nonce, the ciphertext
// and the 16-byte tag. Never fails: when no key store works, the key is held for this process only
// (values written then cannot be read after a restart).
std::string encrypt_for_storage(std::string_view plain);

// The plain text back, or "Error decrypting content: <why>" (bad base64, wrong version, too short,
// a value changed or written under another key, a result that is not UTF-8).
Result<std::string> decrypt_from_storage(std::string_view stored);

// Tests only: forgets the data key and the chosen store, as a restart of the program would.
void reset_key_cache_for_testing();

}  // namespace kovraplus::auth
