// Direct writers of the exchange formats and the trim-loop repair of surfaces
// read from them. This edition writes VDA-FS (formats/vdafs_write.h); the
// others are not available yet: each answers 0 and writes or changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>

struct RecordBuffer;

// Writes the record tree as VDA-FS (iges 0) or IGES (iges 1) with the header
// name `creator`. 1 when written; 0 when the VDA-FS file could not be
// written (reported) or for IGES, which is not available (no file is made).
int write_iges_vda_file(const int32_t* records, const char* creator,
                        const std::filesystem::path& path, int iges);

// Replaces the outside loop among the trim loops `*loop` of `buffer` by the
// boundary of `surface`'s parameter domain. 1 when replaced; 0: not
// available.
int replace_outside_loop_by_domain_boundary(int32_t** loop, RecordBuffer* buffer,
                                            const int32_t* surface);
