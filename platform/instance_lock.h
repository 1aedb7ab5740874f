// Single-instance lock: an exclusive flock on a per-user lock file. The lock
// goes with the process, so a crashed run leaves no stale lock behind.
#pragma once

#include <filesystem>

// Opens the lock file (created with mode 0600 when missing; a symbolic link
// is refused) and takes an exclusive lock without waiting. Answers the open
// descriptor when this process now holds the lock, -1 when another process
// (or another open of the file) holds it, -2 when the file could not be
// opened or locked for another reason (errno tells).
int instance_lock_take(const std::filesystem::path& file);
// Closes a descriptor from instance_lock_take (nothing for < 0); the lock
// goes with the last descriptor of that open file.
void instance_lock_release(int fd);
