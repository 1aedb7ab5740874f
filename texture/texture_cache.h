// The texture cache: the user's folder of texture images that models use,
// so that texture records can name them by file name alone. The folder is
// $XDG_CACHE_HOME/Tarvolund/texcache (~/.cache when the variable is unset or
// not absolute), made with mode 0700 and used only when it is a folder of
// this user. "txcopy.log" in it gets a line for each file copied, reused or
// missed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The cache folder, chosen and made on first use; empty when it cannot be had
// (no home folder, not a folder, a link, another user's).
std::filesystem::path get_texture_cache_dir();
// Chooses and makes the folder: 1 when it was made now, else 0.
int init_texture_cache_dir();
// Tests: another cache folder; empty chooses again on next use.
void texture_cache_set_dir(const std::filesystem::path& dir);

// Log codes of txcopy.log.
enum TxcopyCode : int { kTxcopyFound = 1, kTxcopyCopied = 2, kTxcopyMissing = 3 };
// Appends "YYYYMMDD hh:mm:ss CODE text \r\n" (FND, CPY, ERR, else NOP; "-"
// for no text). A log that cannot be opened is skipped. Always 1.
int append_txcopy_log(int code, const std::string& text);

// The name a file gets when its own is taken: the stem cut so that stem, "."
// and extension are at most 13 characters, then the counter in two digits
// (three from 100), then the extension ("stone" + 0 -> "stone00").
std::string numbered_texture_name(const std::string& name, int counter);

// Copies folder/name (null folder: the working folder) into the cache
// (direction 1), or the cache's file out into the folder (any other
// direction), as target_name (empty: name). Names are reduced to their base
// names. A file of the target name that is the same file (same size and
// modification time) is reused (FND); otherwise the first free numbered
// name gets the copy. Copies keep the source's modification time and are
// made exclusively, never through a link. The copy's path, logged with CPY
// only after the copy succeeded; empty when there is no name or the copy
// failed (then nothing is logged).
std::filesystem::path copy_texture_to_cache(int direction, const std::filesystem::path* folder,
                                            const std::string& name,
                                            const std::string& target_name = {});

// Copies a file into the cache under its own name, not replacing a file that
// is there. Its file name, or empty when the path has no folder part or the
// copy fails.
std::string copy_file_into_cache(const std::filesystem::path& path);

// Stores width x height RGBA pixels as a PNG file in the cache under the base
// name (a name with a folder part, "." or "..", or control characters is
// refused). A file of that name with other contents is left alone: the image
// goes under the first free or identical numbered name; an identical file is
// taken as it is (FND). New files are created exclusively. The path of the
// stored file, empty when nothing could be stored.
std::filesystem::path write_texture_pixels_to_cache(const uint8_t* rgba, int width, int height,
                                                    const std::string& name);

// Deletes the regular files this run put into the cache, except "txcopy.log"
// and ".dat" files; links and other files stay. Always 1.
int clear_texture_cache();

// A program-wide flag (initially 1): stores the value, returns the old one.
int swap_texture_output_flag(int value);

// One texture record of the model as the collection of texture files sees it:
// its file name, and how to rename it.
struct TextureFileRef {
  std::string file_name;
  std::function<void(const std::string&)> rename;
};
// The model's texture records; at start the texture lookup on the objects of
// the model's groups (model_texture_file_refs).
extern std::vector<TextureFileRef> (*texture_file_refs)();

// Loading (null path): copies the model's texture files into the cache;
// saving (a document path): out of the cache into the document's folder. The
// records are renamed to the copies' names; a file pair is handled once a
// call. Files missing at loading are logged (ERR) and listed in one warning
// box. Files are looked for by base name in document_dir (the loaded
// document's folder), the cache and the textures folder. The number of
// records renamed.
int collect_texture_files(const std::filesystem::path* document_path,
                          const std::filesystem::path& document_dir = {});

// Copies the file of every loaded texture image (folder and file name set,
// neither "dynamic") into the folder under its base name: a missing source is
// reported and skipped, the same file is left, another file of the name is
// replaced only when the user says so. Always 1.
int copy_texture_images_to_folder(const std::filesystem::path& folder);

// Gives the QNR reader the cache as the place of the texture images it reads,
// and the QNR collection the search for the images texture records name; and
// the VRML import the cache folder for inline images, the test that a file is
// an image and attach_texture_space.
void texture_cache_install();
