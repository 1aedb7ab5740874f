// Slice files as model records: the layers of a CLI slice file read into
// record trees and written back from them.
//
// A slice tree is a GROUP (NODE, 600) holding one INTERSET3 list (NODE, 203)
// per layer; each contour or hatch chain in it is a point list of subtype
// PDATA, open (31) or closed (32), with points (x, y, layer z). Header word 7
// of a contour is 1 when its direction in the file was 1. Bit 0 of the
// group's header word 22 says whether the tree is written as hatches (set)
// or as contours (clear).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "core/record_buffer.h"
#include "mesh/slice/cli_stream.h"

// Reads a slice file from the open file: polylines into `contours`, hatch
// sets into `hatches` (either may be null). Both buffers are cleared first; a
// buffer that receives no record of its kind stays empty. A closed polyline
// (first point equal to the last) becomes a closed list without its last
// point; hatch lines that start where the previous one ended continue the
// same open list. Answers the stream's error text, or null on success (a
// record holding another number of points than it announced answers the
// format error); a reading error leaves what was read before it.
const char* read_slice_file_records(std::FILE* file, RecordBuffer* contours, RecordBuffer* hatches);

// Appends the point (x, y, z) to *record, the last record of the buffer's
// tree (*record is a registered variable and follows a move); the root, the
// record and the current list grow by 3 words. 1, or 0 when the buffer
// cannot grow.
int append_slice_point(RecordBuffer* b, int32_t** record, const float xy[2], float z);

// Reads a slice file and appends a copy of its contour tree to the model
// buffer's ROOT, or of its hatch tree when it holds no contours (*hatches is
// then 1, else 0). *out gets the copy in the model buffer, or null when the
// file held neither. Answers the error text, or null; on an error nothing is
// added.
const char* read_slice_file_into_model(std::FILE* file, int32_t** out, int* hatches);

// Called with the stream in write mode before anything is written, to set its
// header and options; 0 stops the write.
using SliceHeaderCallback = int (*)(void* user, CliStream* stream);

// Writes the slice tree `record` to path as a CLI file: every point list of
// every INTERSET3 layer, a LAYER command whenever the height of a list's
// first point differs from the last one written by more than 1e-8, contours
// as polylines (a closed list repeats its first point; direction 1 or 0 by
// header word 7, 2 when open), hatch trees as hatch sets (each segment of a
// list one hatch line). The file replaces `path` only once it is complete.
// 1 on success; 0 when the file cannot be made, the callback refuses, an
// entity cannot be written (message 2780) or the file cannot be finished
// (the system's write error is shown).
int write_slice_file(int32_t* record, const std::filesystem::path& path,
                     SliceHeaderCallback header, void* user);
