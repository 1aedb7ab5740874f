// Model images of the other byte order and of older file versions.
//
// A native model image is the word image of a ROOT tree. An image written on a
// machine of the other byte order is converted in place (texts keep their byte
// order); an image of an older version (ROOT header word 47 below 400) is
// upgraded, one step per call, to header layouts the accessors can use.
#pragma once

#include <cstddef>
#include <cstdint>

// Reverses the four bytes of the word in place.
void swap_word_bytes(int32_t* w);

// datalen + headlen of the image's top record, each read byte-swapped.
int64_t swapped_total_length(const int32_t* image);

// Whether the top record of an image reads as native: a NODE list of subtype
// 200-900 with a display state -1 to 2, or a point list (21-26, 31-36) of
// subtype 100-120. `words` is what the buffer holds (at least 4).
bool image_is_native_order(const int32_t* image, std::size_t words);

// Converts the image of `words` words in place to the machine's byte order,
// unless it reads as native already. Every record is checked against its parent
// and the buffer while it is converted. 1 done (or nothing to do), 0 when the
// image is not a well-formed tree (the buffer then holds a partial conversion).
int convert_model_byte_order(int32_t* image, std::size_t words);

// Upgrades an old image held at the start of *buffer (capacity *capacity words)
// by one version step. 0 when the version is 400 or more (or the top record is
// not a ROOT); 1 after *buffer was replaced by a new block that holds the
// upgraded tree (the old block is released, *capacity is the new block's);
// -1 when the image is not a well-formed tree (message 3301; nothing changed).
int upgrade_old_model_file(int32_t** buffer, std::size_t* capacity);

// Writes the upgraded copy of the old tree at `dst` (room for
// upgraded_tree_length words, zero-filled) and answers its length in words.
// A copy of `current` (a record of the old tree, may be null) is given back in
// *current_copy.
int64_t upgrade_record_layout(const int32_t* old_tree, int32_t* dst, int32_t version,
                              const int32_t* current = nullptr,
                              int32_t** current_copy = nullptr);
// Words that upgrade_record_layout writes for the tree.
int64_t upgraded_tree_length(const int32_t* old_tree, int32_t version);

// Turns the light directions of an old 48-word ROOT (count in word 22, vectors
// at words 23-46) into a SCENE with one light per direction; word 22 becomes 0.
// The ROOT's buffer must have room for the SCENE (99 words per light and one
// more). 1 when a SCENE was made, else 0.
int convert_old_lights(int32_t* root);
