#include "core/point_facet_text.h"

#include <cstddef>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "core/msgout.h"
#include "core/records.h"
#include "core/xyz_line.h"

namespace {

constexpr int32_t kMsgCannotOpen = 110;
constexpr int32_t kMsgCannotRead = 313;
constexpr int32_t kMsgNoMemory = 276;

constexpr std::size_t kMaxWords = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

// The next line without its line end (a CR before the LF goes too); false at
// the end of the file.
bool next_line(std::ifstream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool ends_list(const std::string& line) { return line.find("END") != std::string::npos; }

// Appends a new record's header at the end of the words; its offset.
std::size_t append_record(std::vector<int32_t>& w, int32_t listtype, int32_t subtype) {
  const std::size_t at = w.size();
  w.resize(at + static_cast<std::size_t>(get_header_length_for_subtype(subtype)));
  init_record(w.data() + at, listtype, subtype);
  return at;
}

// The record at `at` counts every word behind its header as its data.
void close_record(std::vector<int32_t>& w, std::size_t at) {
  const std::size_t head = static_cast<std::size_t>(w[at + W_HEADLEN]);
  w[at + W_DATALEN] = static_cast<int32_t>(w.size() - at - head);
}

struct TreeTooLarge {};

// Room for n more words, within what a record's length can count.
void check_room(std::vector<int32_t>& w, std::size_t n) {
  if (n > kMaxWords - w.size()) throw TreeTooLarge{};
}

void read_points(std::ifstream& in, std::vector<int32_t>& w, std::size_t list) {
  std::string line;
  while (next_line(in, line) && !ends_list(line)) {
    float p[3];
    if (!parse_xyz_line(line, p[0], p[1], p[2])) continue;
    check_room(w, 3);
    for (float v : p) w.push_back(float_word(v));
  }
  close_record(w, list);
}

void read_facets(std::ifstream& in, std::vector<int32_t>& w) {
  std::string line;
  float corners[9];
  int have = 0;  // corners of the facet being read
  while (next_line(in, line) && !ends_list(line)) {
    float* c = corners + 3 * have;
    if (!parse_xyz_line(line, c[0], c[1], c[2])) {
      have = 0;
      continue;
    }
    if (++have < 3) continue;
    have = 0;
    check_room(w, static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9);
    const std::size_t face = append_record(w, POLYG3, FACE);
    for (float v : corners) w.push_back(float_word(v));
    close_record(w, face);
  }
}

}  // namespace

void read_point_facet_text(const std::filesystem::path& path, std::vector<int32_t>* target) {
  std::ifstream in(path);
  if (!in) {
    show_message(kMsgCannotOpen);
    return;
  }
  std::string title;
  if (!next_line(in, title)) {
    show_message(kMsgCannotRead);
    return;
  }
  const bool facets = title.find("START FACETS") != std::string::npos;
  std::vector<int32_t> w;
  try {
    const std::size_t group = append_record(w, NODE, GROUP);
    const std::size_t object = append_record(w, NODE, facets ? POLYHD : POINTCLOUD);
    if (facets) {
      read_facets(in, w);
    } else {
      read_points(in, w, append_record(w, POLYL3, PDATA));
    }
    close_record(w, object);
    close_record(w, group);
  } catch (const TreeTooLarge&) {
    show_message(kMsgNoMemory);
    return;
  } catch (const std::bad_alloc&) {
    show_message(kMsgNoMemory);
    return;
  }
  if (in.bad()) {
    show_message(kMsgCannotRead);
    return;
  }
  *target = std::move(w);
}
