// Helpers of the file tests: a scratch folder with a message catalogue, the
// message boxes shown, and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/shell.h"
#include "core/tests/temp_vars_kept.h"

// Texts of the message boxes shown, in order.
inline std::vector<std::string> g_boxes;

inline int record_box(const char* text) {
  g_boxes.emplace_back(text ? text : "");
  return 1;
}

// Answers to Yes/No/Cancel questions, taken in order (1 Yes, 0 No, 2
// Cancel; Cancel once none is left), and the questions asked.
inline std::deque<int> g_scripted_answers;
inline std::vector<std::string> g_scripted_questions;

inline int scripted_answer(const char* text) {
  g_scripted_questions.emplace_back(text ? text : "");
  if (g_scripted_answers.empty()) return 2;
  const int a = g_scripted_answers.front();
  g_scripted_answers.pop_front();
  return a;
}

// A catalogue in dir whose English text of message n is "M<n>", opened
// through RV_MSGDIR while it lives.
class Catalogue {
 public:
  Catalogue(const std::filesystem::path& dir, const std::vector<int>& numbers) {
    std::vector<int32_t> index(1 + 10001 * 20, -1);
    index[0] = 1;
    std::string strings;
    for (int n : numbers) {
      const std::string text = "M" + std::to_string(n);
      const std::size_t at = 1 + static_cast<std::size_t>(n) * 20 + 2 * 2;
      index[at] = static_cast<int32_t>(strings.size());
      index[at + 1] = static_cast<int32_t>(text.size());
      strings += text;
    }
    std::ofstream(dir / "msg.str", std::ios::binary) << strings;
    std::ofstream(dir / "msg.inx", std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()),
               static_cast<std::streamsize>(index.size() * 4));
    ::setenv("RV_MSGDIR", dir.c_str(), 1);
    open_msg_catalogue(nullptr);
  }
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;
  ~Catalogue() {
    msg_catalogue_reset();
    ::unsetenv("RV_MSGDIR");
  }
};

// The bytes of a file (char or unsigned char).
template <class Byte = char>
std::vector<Byte> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_bytes(const std::filesystem::path& p, const void* data, std::size_t n) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

inline void put_bytes(const std::filesystem::path& p, const std::vector<unsigned char>& b) {
  put_bytes(p, b.data(), b.size());
}

// Runs fn and answers what it answers. As root with `drop` set, fn's file
// access from this thread is checked as the user nobody (dir opened to it for
// reading), since root may write files that grant no write permission. The
// file-system ids are per thread and drop root's file capabilities; no fork,
// as a child of a threaded process can hang on a lock another thread held.
template <class Fn>
bool run_as_ordinary_user(const std::filesystem::path& dir, Fn fn, bool drop = true) {
  if (!drop || ::geteuid() != 0) return fn();
  namespace fs = std::filesystem;
  const fs::perms before = fs::status(dir).permissions();
  fs::permissions(dir, before | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  struct Restore {
    fs::path dir;
    fs::perms perms;
    ~Restore() {
      ::setfsuid(0);
      ::setfsgid(0);
      std::error_code ec;
      fs::permissions(dir, perms, ec);
    }
  } restore{dir, before};
  ::setfsgid(65534);
  ::setfsuid(65534);
  // setfsuid answers the previous id: both calls must have taken.
  if (::setfsuid(static_cast<uid_t>(-1)) != 65534 || ::setfsgid(static_cast<gid_t>(-1)) != 65534)
    return false;
  return fn();
}

// A fixture with a scratch folder dir_ (removed afterwards) that holds the
// catalogue in dir_/cat, and headless shell services whose message boxes go
// to g_boxes; services() may change them before they are installed. The
// temporary-folder variables are put back afterwards, so that a test that
// points them into dir_ leaves none naming a removed folder.
class FileTest : public ::testing::Test {
 protected:
  FileTest(std::string prefix, std::vector<int> messages)
      : prefix_(std::move(prefix)), messages_(std::move(messages)) {}

  void SetUp() override {
    temp_vars_.emplace();
    std::string tmpl = "/tmp/" + prefix_ + "_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ / "cat");
    cat_ = std::make_unique<Catalogue>(dir_ / "cat", messages_);
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_warn = record_box;
    s.msg_box_ok = record_box;
    services(s);
    shell_services_install(s);
  }
  void TearDown() override {
    core_state_reset();
    cat_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    temp_vars_.reset();
  }
  virtual void services(ShellServices&) {}

  // Names in the folder other than the catalogue's.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename() != "cat") out.push_back(e.path().filename().string());
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<Catalogue> cat_;

 private:
  std::string prefix_;
  std::vector<int> messages_;
  std::optional<TempVarsKept> temp_vars_;
};
