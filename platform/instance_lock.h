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

// Locks that tell whether the process that holds them still runs (a running
// program's lock on the undo snapshots it wrote).
//
// Takes an exclusive lock on file (created with mode 0600 when missing; a
// symbolic link is refused), waiting while another process looks at it
// (instance_lock_held, instance_lock_remove_free hold it only for a moment),
// and makes sure the lock is on the file that has that name now. Answers the
// descriptor, or -2 (errno tells).
int instance_lock_hold(const std::filesystem::path& file);
// 1 when a process holds the lock file `name` of the folder dirfd (also when
// that cannot be told), 0 when the file is missing or nobody holds it.
int instance_lock_held(int dirfd, const char* name);
// Removes the lock file `name` of the folder dirfd when nobody holds it; 1
// when removed.
int instance_lock_remove_free(int dirfd, const char* name);
