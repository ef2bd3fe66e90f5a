// Folders and files of the application that only the user may read: the database, the log, the
// web view's storage, the key file. Threads: any; blocking file-system calls.
#pragma once

#include <filesystem>

namespace kovraplus {

// Makes the missing folders on the way to `dir` (mode 0700 whatever the umask). Existing folders are
// left as they are. False when a folder cannot be made.
bool make_private_folders(const std::filesystem::path& dir);

// Opens `path` with `flags` (O_WRONLY, O_APPEND, ...), creating it when missing; always close-on-exec
// and never through a symbolic link. The file ends with mode 0600 whoever made it. -1 with errno set
// when the system refuses.
int open_private_file(const std::filesystem::path& path, int flags);

// `dir` and everything under it become the user's alone: folders 0700, files 0600. Symbolic links
// are not followed and entries of another owner are left alone. Quiet: what cannot be changed stays.
void tighten_private_tree(const std::filesystem::path& dir);

}  // namespace kovraplus
