// Helpers of the tool program tests: a scratch folder, a process run with its
// error stream kept, binary STL files written from triangle arrays and text
// STL files read into them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tooltest {

namespace fs = std::filesystem;

using Tri = std::array<std::array<float, 3>, 3>;

inline fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path();
}

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "tool_test_XXXXXX").string();
    if (::mkdtemp(t.data())) dir = t;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

struct ProcessResult {
  bool signalled = false;
  int code = -1;
  std::string err;
};

// Runs the program with the arguments in the scratch folder's parent
// environment; stdout goes to /dev/null, stderr is kept.
inline ProcessResult run_tool(const char* program, const std::vector<std::string>& args,
                              const fs::path& scratch) {
  ProcessResult r;
  const fs::path err_path = scratch / "stderr.txt";
  std::vector<std::string> words = {fs::path(program).filename().string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  r.signalled = WIFSIGNALED(status);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err_path);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

inline int line_count(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

inline bool write_binary_stl(const fs::path& path, const std::vector<Tri>& tris) {
  std::ofstream out(path, std::ios::binary);
  char header[80] = {};
  std::memcpy(header, "tool test", 9);
  out.write(header, 80);
  const auto n = static_cast<std::uint32_t>(tris.size());
  out.write(reinterpret_cast<const char*>(&n), 4);
  for (const Tri& t : tris) {
    float f[12] = {};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) f[3 + 3 * c + k] = t[c][k];
    out.write(reinterpret_cast<const char*>(f), sizeof f);
    const char attr[2] = {0, 0};
    out.write(attr, 2);
  }
  return static_cast<bool>(out);
}

// The facets of a text STL file (its "vertex" lines, three per facet).
inline std::vector<Tri> read_text_stl(const fs::path& path) {
  std::vector<Tri> tris;
  std::ifstream in(path);
  std::string word;
  std::vector<std::array<float, 3>> corners;
  while (in >> word) {
    if (word != "vertex") continue;
    std::array<float, 3> p{};
    in >> p[0] >> p[1] >> p[2];
    corners.push_back(p);
    if (corners.size() == 3) {
      tris.push_back({corners[0], corners[1], corners[2]});
      corners.clear();
    }
  }
  return tris;
}

// The facets of a binary STL file.
inline std::vector<Tri> read_binary_stl(const fs::path& path) {
  std::vector<Tri> tris;
  std::ifstream in(path, std::ios::binary);
  char header[80];
  std::uint32_t n = 0;
  if (!in.read(header, 80) || !in.read(reinterpret_cast<char*>(&n), 4)) return tris;
  for (std::uint32_t i = 0; i < n; ++i) {
    float f[12];
    char attr[2];
    if (!in.read(reinterpret_cast<char*>(f), sizeof f) || !in.read(attr, 2)) break;
    Tri t;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) t[c][k] = f[3 + 3 * c + k];
    tris.push_back(t);
  }
  return tris;
}

// An axis-aligned box from lo to hi, outward facing (inward with inward).
inline void add_box(std::vector<Tri>& tris, std::array<float, 3> lo, std::array<float, 3> hi,
                    bool inward = false) {
  auto p = [&](int i) {
    return std::array<float, 3>{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]};
  };
  // Quads as corner numbers, counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    Tri a{p(q[0]), p(q[1]), p(q[2])}, b{p(q[0]), p(q[2]), p(q[3])};
    if (inward) {
      std::swap(a[1], a[2]);
      std::swap(b[1], b[2]);
    }
    tris.push_back(a);
    tris.push_back(b);
  }
}

}  // namespace tooltest
