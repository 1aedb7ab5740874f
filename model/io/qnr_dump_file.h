// The QNR diagnostic dump as a file: the record tree and the QNR conversion
// arrays (formats/qnr_dumps.h) written to a new numbered text file in the
// program's private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Writes the dump of `root` to name + the first free "000".."999" + ".txt",
// created there with O_EXCL. 1 when written (its path in *written when
// given), 0 when the file cannot be created or a write fails.
int dump_qnr_blocks(const std::string& name, const int32_t* root, std::filesystem::path* written = nullptr);
