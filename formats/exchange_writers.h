// Direct writers of the exchange formats and the trim-loop repair of surfaces
// read from them: VDA-FS (formats/vdafs_write.h) and the line sets and
// meshes of IGES (formats/iges_export.h). The trim-loop repair is not
// available yet: it answers 0 and changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>

struct RecordBuffer;

// Writes the record tree as VDA-FS (iges 0) with the header name `creator`,
// or its line sets and meshes as IGES (iges 1). The file replaces path whole
// or not at all. 1 when written; 0 after the failure was reported.
int write_iges_vda_file(const int32_t* records, const char* creator,
                        const std::filesystem::path& path, int iges);

// Replaces the outside loop among the trim loops `*loop` of `buffer` by the
// boundary of `surface`'s parameter domain. 1 when replaced; 0: not
// available.
int replace_outside_loop_by_domain_boundary(int32_t** loop, RecordBuffer* buffer,
                                            const int32_t* surface);
