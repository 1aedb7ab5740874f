#include "core/native_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"

namespace core_native_file_test {

namespace fs = std::filesystem;

namespace {

int g_query_ok = 1;
int g_query_choice = 1;

int answer_query(std::vector<QueryField>& fields, bool) {
  for (QueryField& f : fields)
    if (f.kind == 2) f.int_value = g_query_choice;
  return g_query_ok;
}

void put_words(const fs::path& p, const std::vector<int32_t>& w) {
  put_bytes(p, w.data(), w.size() * 4);
}

std::vector<int32_t> words_at(const int32_t* p) { return {p, p + rec_totlen(p)}; }

// Adds a group (a POLYHD of one triangle and a curve set with a TEXT) to the model.
int32_t* add_group(int32_t subtype, const char* name, float base, int extra_words = 0) {
  std::vector<int32_t> face(100 + extra_words, 0), mesh(200 + extra_words, 0),
      text(100, 0), curves(200, 0), group(600 + extra_words, 0);
  init_record(face.data(), POLYG3, FACE);
  face[W_DATALEN] = 9 + extra_words;
  for (int i = 0; i < 9 + extra_words; ++i) face[7 + i] = float_word(base + static_cast<float>(i));
  init_record(mesh.data(), NODE, POLYHD);
  set_record_name(mesh.data(), "mesh");
  lastinsert(mesh.data(), mesh.data(), face.data());
  init_record(text.data(), POLYL3, TEXT);
  set_text_string(text.data(), "hello there");
  init_record(curves.data(), NODE, CURVESET);
  lastinsert(curves.data(), curves.data(), text.data());
  init_record(group.data(), NODE, subtype);
  set_record_name(group.data(), name);
  lastinsert(group.data(), group.data(), mesh.data());
  lastinsert(group.data(), group.data(), curves.data());
  return lastinsert(model_buffer, model_buffer, group.data());
}

// ROOT "Engine" with a GROUP and an ICKTXT group whose word 26 holds a live handle.
void make_two_group_model(int extra_words = 0) {
  init_record(model_buffer, NODE, ROOT);
  set_root_name(model_buffer, "Engine");
  add_group(GROUP, "Left part", 10.0f, extra_words);
  int32_t* tri = add_group(ICKTXT, "Right part", 20.0f);
  set_record_word26_ptr(tri, 77);
}

int32_t* nth_group(int32_t* root, int n) { return get_nth_child(root, n); }

// Byte-swaps a native tree as a machine of the other order would have written
// it: every word, but the texts of the ROOT, groups, surface-like objects and TEXTs.
void to_other_order(int32_t* r) {
  const int32_t h = r[W_HEADLEN], d = r[W_DATALEN], s = r[W_SUBTYPE];
  int text_from = 0, text_to = -1;
  if (s == ROOT || get_maintype_of(s) == GROUP || s == POLYHD) text_from = 6, text_to = 13;
  if (s == TEXT) text_from = 6, text_to = 25;
  if (r[W_LISTTYPE] == NODE) {
    for (int32_t* c = r + h; c < r + h + d;) {
      const int32_t n = rec_totlen(c);
      to_other_order(c);
      c += n;
    }
  } else {
    for (int32_t i = h; i < h + d; ++i) r[i] = swap_int32_bytes(r[i]);
  }
  for (int32_t i = 0; i < h; ++i)
    if (i < text_from || i > text_to) r[i] = swap_int32_bytes(r[i]);
}

class NativeFile : public FileTest {
 protected:
  NativeFile()
      : FileTest("native_file_test",
                 {276, 313, 315, 1657, 1708, 1709, 2089, 2771, 2772, 2773, 3301, 3434}) {}
  void SetUp() override {
    g_query_ok = 1;
    g_query_choice = 1;
    FileTest::SetUp();
    model_block_init();
  }
  void services(ShellServices& s) override { s.run_query = answer_query; }
  void TearDown() override {
    native_file_reset();
    FileTest::TearDown();
  }
};

TEST_F(NativeFile, SavedModelOpensToTheSameWords) {
  make_two_group_model();
  const std::vector<int32_t> before = words_at(model_buffer);
  const fs::path p = dir_ / "two.mdl";
  EXPECT_EQ(write_native_model_file(model_buffer, p, 0), before.size());
  EXPECT_EQ(fs::file_size(p), before.size() * 4);
  EXPECT_EQ(words_at(model_buffer), before);  // memory keeps its handle

  ASSERT_EQ(read_native_model_file(p), before.size());
  std::vector<int32_t> expect = before;
  const std::size_t handle_at = static_cast<std::size_t>(nth_group(model_buffer, 2) - model_buffer) + 26;
  ASSERT_EQ(expect[handle_at], 77);
  expect[handle_at] = 0;
  EXPECT_EQ(words_at(work_buffer), expect);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(files(), std::vector<std::string>{"two.mdl"});  // no temporary left behind
}

TEST_F(NativeFile, MeshHandleIsZeroInTheFileAndClearedOnLoad) {
  make_two_group_model();
  const fs::path p = dir_ / "h.mdl";
  ASSERT_GT(write_native_model_file(model_buffer, p, 0), 0u);
  const std::size_t handle_at = static_cast<std::size_t>(nth_group(model_buffer, 2) - model_buffer) + 26;
  std::vector<char> raw = file_bytes(p);
  int32_t in_file = -1;
  std::memcpy(&in_file, raw.data() + handle_at * 4, 4);
  EXPECT_EQ(in_file, 0);

  // A file from elsewhere that carries a handle: the load clears it.
  std::vector<int32_t> w = words_at(model_buffer);
  put_words(p, w);
  ASSERT_EQ(read_native_model_file(p), w.size());
  EXPECT_EQ(get_record_word26_ptr(nth_group(work_buffer, 2)), 0);
}

TEST_F(NativeFile, OtherByteOrderOpensToTheSameWordsAndNames) {
  make_two_group_model();
  set_record_word26_ptr(nth_group(model_buffer, 2), 0);
  std::vector<int32_t> native = words_at(model_buffer), other = native;
  to_other_order(other.data());
  ASSERT_NE(other, native);
  const fs::path p = dir_ / "be.mdl";
  put_words(p, other);

  ASSERT_EQ(read_native_model_file(p), native.size());
  EXPECT_EQ(words_at(work_buffer), native);
  EXPECT_STREQ(get_record_name(work_buffer), "Engine");
  EXPECT_STREQ(get_record_name(nth_group(work_buffer, 1)), "Left part");
  EXPECT_STREQ(get_record_name(nth_group(work_buffer, 2)), "Right part");
  int32_t* curves = get_nth_child(nth_group(work_buffer, 1), 2);
  EXPECT_STREQ(get_record_name_field(get_nth_child(curves, 1)), "hello there");
}

// Files that are not a model image: message 3301, nothing read.
TEST_F(NativeFile, WrongLengthsAndBrokenTreesAreRefused) {
  make_two_group_model();
  const std::vector<int32_t> good = words_at(model_buffer);
  const std::size_t tri = static_cast<std::size_t>(nth_group(model_buffer, 2) - model_buffer);
  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  auto bytes_of = [](std::vector<int32_t> w) {
    std::vector<char> b(w.size() * 4);
    std::memcpy(b.data(), w.data(), b.size());
    return b;
  };
  std::vector<Case> cases;
  {
    std::vector<int32_t> w = good;
    w.push_back(0);
    cases.push_back({"one word longer", bytes_of(w)});
  }
  {
    std::vector<int32_t> w = good;
    w.pop_back();
    cases.push_back({"one word shorter", bytes_of(w)});
  }
  {
    std::vector<char> b = bytes_of(good);
    b.resize(b.size() + 2);
    cases.push_back({"not whole words", b});
  }
  cases.push_back({"empty", {}});
  {
    std::vector<int32_t> w = good;
    w[tri + W_DATALEN] += 5;  // the group reaches past the ROOT
    cases.push_back({"child outside its parent", bytes_of(w)});
  }
  {
    std::vector<int32_t> w = good;
    w[tri + W_HEADLEN] = 100;
    cases.push_back({"header of 100 words", bytes_of(w)});
  }
  {
    std::vector<int32_t> w = good;
    w[tri + W_DATALEN] = -3;
    cases.push_back({"negative length", bytes_of(w)});
  }
  {
    std::vector<int32_t> w = good;
    for (int32_t& x : w) x = swap_int32_bytes(x);  // other order, texts and all
    w[W_DATALEN] = swap_int32_bytes(good[W_DATALEN] + 1);
    cases.push_back({"other order, ROOT too long", bytes_of(w)});
  }
  large_model_switch = 1;  // a refused file must not touch the model
  const fs::path p = dir_ / "bad.mdl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_boxes.clear();
    put_bytes(p, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(read_native_model_file(p), 0u);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"M3301"});
    EXPECT_EQ(words_at(model_buffer), good);
  }
}

TEST_F(NativeFile, LargeModelSwitchPutsTheImageIntoTheModelBuffer) {
  make_two_group_model();
  const std::vector<int32_t> first = words_at(model_buffer);
  const fs::path p = dir_ / "first.mdl";
  ASSERT_GT(write_native_model_file(model_buffer, p, 0), 0u);
  init_record(model_buffer, NODE, ROOT);
  large_model_switch = 1;
  ASSERT_EQ(read_native_model_file(p), first.size());
  std::vector<int32_t> expect = first;
  expect[static_cast<std::size_t>(nth_group(model_buffer, 2) - model_buffer) + 26] = 0;
  EXPECT_EQ(words_at(model_buffer), expect);
}

TEST_F(NativeFile, LargeFileGrowsBothBuffers) {
  make_two_group_model(450000);
  const std::size_t total = static_cast<std::size_t>(rec_totlen(model_buffer));
  ASSERT_GT(total, work_buffer_capacity);
  const fs::path p = dir_ / "big.mdl";
  ASSERT_EQ(write_native_model_file(model_buffer, p, 0), total);
  ASSERT_EQ(read_native_model_file(p), total);
  EXPECT_GE(work_buffer_capacity, total);
  EXPECT_GE(model_buffer_capacity, 2 * work_buffer_capacity);
  EXPECT_EQ(rec_totlen(work_buffer), static_cast<int32_t>(total));
}

// A big file that only looks like a model: nothing beyond one buffer of its
// size is asked for before it is refused, and the model buffer stays as it was.
TEST_F(NativeFile, RefusedBigFilesTakeOneBufferOfTheirSize) {
  make_two_group_model();
  const std::vector<int32_t> model = words_at(model_buffer);
  const std::size_t words = 2000000;  // 8 MB, five times the work buffer
  ASSERT_GT(words, work_buffer_capacity);
  std::vector<unsigned char> plain(words * 4, 0);
  const int32_t root[4] = {static_cast<int32_t>(words) - 48, NODE, ROOT, 48};
  std::memcpy(plain.data(), root, sizeof root);  // the length matches, the tree does not
  std::vector<unsigned char> sealed(40 + words * 4 + 16, 0);
  std::memcpy(sealed.data(), "RVE-GCM1\xe8\x03\0\0", 12);  // 1000 iterations
  struct Case {
    const char* what;
    const std::vector<unsigned char>& bytes;
    std::optional<std::string> password;
    const char* shown;
  } const cases[] = {
      {"plain, tree broken", plain, std::nullopt, "M3301"},
      {"protected, tag wrong", sealed, "pw", "M3434"},
  };
  const fs::path p = dir_ / "big.mdl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes(p, c.bytes);
    native_file_password = c.password;
    const int32_t* model_at = model_buffer;
    const std::size_t model_capacity = model_buffer_capacity;
    alloc_simulate_failure_from(words + 1);
    g_boxes.clear();
    EXPECT_EQ(read_native_model_file(p), 0u);
    alloc_simulate_failure_from(0);
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.shown});
    EXPECT_EQ(model_buffer, model_at);
    EXPECT_EQ(model_buffer_capacity, model_capacity);
    EXPECT_EQ(words_at(model_buffer), model);
  }
}

TEST_F(NativeFile, ProtectedFileOpensWithTheRightPasswordOnly) {
  make_two_group_model();
  set_record_word26_ptr(nth_group(model_buffer, 2), 0);
  const std::vector<int32_t> plain = words_at(model_buffer);
  const fs::path p = dir_ / "secret.rve";
  native_file_password = "correct horse";
  const std::size_t written = write_native_model_file(model_buffer, p, 0);
  EXPECT_EQ(words_at(model_buffer), plain);  // memory holds the plain model
  const std::vector<char> raw = file_bytes(p);
  ASSERT_EQ(raw.size(), plain.size() * 4 + 56);
  EXPECT_EQ(written * 4, raw.size());
  const std::string text(raw.begin(), raw.end());
  EXPECT_EQ(text.find("Engine"), std::string::npos);
  EXPECT_EQ(text.find("correct horse"), std::string::npos);

  ASSERT_EQ(read_native_model_file(p), plain.size());
  EXPECT_EQ(words_at(work_buffer), plain);
  EXPECT_TRUE(g_boxes.empty());

  struct Case {
    const char* what;
    std::optional<std::string> password;
    std::ptrdiff_t flip;  // byte to damage, -1 none
    const char* message;
  };
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(raw.size()) - 1;
  const Case cases[] = {
      {"wrong password", "correct hors", -1, "M3434"},
      {"damaged salt", "correct horse", 20, "M3434"},
      {"damaged image", "correct horse", 100, "M3434"},
      {"damaged tag", "correct horse", last, "M3434"},
      {"no password", std::nullopt, -1, "M3301"},
  };
  const fs::path q = dir_ / "copy.rve";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> b = raw;
    if (c.flip >= 0) b[static_cast<std::size_t>(c.flip)] ^= 0x10;
    put_bytes(q, b.data(), b.size());
    native_file_password = c.password;
    g_boxes.clear();
    EXPECT_EQ(read_native_model_file(q), 0u);
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.message});
  }
  native_file_password = "correct horse";
  g_boxes.clear();
  std::vector<char> cut(raw.begin(), raw.end() - 2);  // not whole words of image
  put_bytes(q, cut.data(), cut.size());
  EXPECT_EQ(read_native_model_file(q), 0u);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M3434"});
}

TEST_F(NativeFile, ProtectionAppliesToTheModelBufferOnly) {
  make_two_group_model();
  native_file_password = "pw";
  int32_t* group = nth_group(model_buffer, 1);
  const fs::path p = dir_ / "group.mdl";
  ASSERT_EQ(write_native_model_file(group, p, 0), static_cast<std::size_t>(rec_totlen(group)));
  EXPECT_EQ(fs::file_size(p), static_cast<std::uintmax_t>(rec_totlen(group)) * 4);
}

TEST_F(NativeFile, FailedSaveLeavesTheOldFileWhole) {
  make_two_group_model();
  const fs::path p = dir_ / "keep.mdl";
  ASSERT_GT(write_native_model_file(model_buffer, p, 0), 0u);
  const std::vector<char> old = file_bytes(p);

  // A bigger model that cannot be written whole: the file-size limit cuts it.
  make_two_group_model(20000);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 16384;
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::size_t written = write_native_model_file(model_buffer, p, 0);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(written, 0u);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M2772"});
  EXPECT_EQ(file_bytes(p), old);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.mdl"});
}

TEST_F(NativeFile, FileThatCannotBeCreatedIsReportedWithTheReason) {
  make_two_group_model();
  const fs::path plain_file = dir_ / "not_a_folder";
  put_bytes(plain_file, "x", 1);
  EXPECT_EQ(write_native_model_file(model_buffer, plain_file / "m.mdl", 0), 0u);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M315: Not a directory"});
  EXPECT_EQ(files(), std::vector<std::string>{"not_a_folder"});
}

TEST_F(NativeFile, WriteErrorsCarryTheSystemsText) {
  struct Case {
    int err;
    const char* shown;
  } const cases[] = {
      {EFBIG, "M2772"},
      {ENOSPC, "M2771"},
      {EDQUOT, "M2771"},
      {EIO, "M2773: Input/output error"},
      {EACCES, "M2773: Permission denied"},
      {0, "M2773"},  // the cipher failed: no system error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    g_boxes.clear();
    report_write_error(c.err);
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.shown});
  }
}

// Under a catch the errors show nothing: the first is kept for the caller's
// one box, whose reason is the catalogue's text or the system's.
TEST_F(NativeFile, CaughtErrorsWaitForTheCallersBox) {
  make_two_group_model();
  const fs::path plain_file = dir_ / "not_a_folder";
  put_bytes(plain_file, "x", 1);
  g_boxes.clear();
  {
    FileErrorCatch outer;
    {
      FileErrorCatch caught;
      EXPECT_EQ(write_native_model_file(model_buffer, plain_file / "m.mdl", 0), 0u);
      report_write_error(EFBIG);
      EXPECT_EQ(caught.error(), ENOTDIR);
      EXPECT_EQ(caught_file_error(), ENOTDIR);
    }
    EXPECT_EQ(caught_file_error(), 0);
    report_create_error(EACCES);
    EXPECT_EQ(outer.error(), EACCES);
  }
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(caught_file_error(), 0);
  report_write_error(EIO);  // shown again without a catch
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M2773: Input/output error"});

  const std::pair<int, const char*> reasons[] = {{EFBIG, "M2772"},
                                                 {ENOSPC, "M2771"},
                                                 {EIO, "Input/output error"},
                                                 {kIsFifo, "A FIFO is not a regular file"}};
  for (const auto& [err, reason] : reasons) EXPECT_EQ(file_write_reason(err), reason) << err;
}

// Saving through symbolic links replaces their targets (a link to nothing is
// refused, below); permissions of a new file (what the umask leaves) and of a
// replaced one.
TEST_F(NativeFile, SaveFollowsLinksAndKeepsPermissions) {
  make_two_group_model();
  const std::vector<int32_t> model = words_at(model_buffer);
  const mode_t old_mask = ::umask(022);
  struct Case {
    const char* what;
    const char* target;  // the file that must hold the model afterwards
    fs::perms before;    // of an existing target; none: the target is new
    fs::perms after;
    std::vector<std::pair<const char*, const char*>> links;  // link, what it names
    const char* saved_as;
  };
  using P = fs::perms;
  const P rw = P::owner_read | P::owner_write;
  const P rw_r = rw | P::group_read;
  const Case cases[] = {
      {"new file", "new.mdl", P::none, rw_r | P::others_read, {}, "new.mdl"},
      {"replaced file keeps its mode", "old.mdl", rw_r | P::others_read, rw_r | P::others_read,
       {}, "old.mdl"},
      {"link to a file", "sub/target.mdl", rw_r, rw_r, {{"link.mdl", "sub/target.mdl"}},
       "link.mdl"},
      {"two links, the second relative to its folder", "sub/deep.mdl", rw,
       rw, {{"first.mdl", "sub/second.mdl"}, {"sub/second.mdl", "deep.mdl"}}, "first.mdl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "sub");
    fs::create_directories(dir_ / "sub");
    for (const char* n : {"new.mdl", "old.mdl", "link.mdl", "dangling.mdl", "first.mdl"})
      fs::remove(dir_ / n);
    const fs::path target = dir_ / c.target;
    if (c.before != P::none) {
      put_bytes(target, "old", 3);
      fs::permissions(target, c.before);
    }
    for (const auto& [link, names] : c.links) fs::create_symlink(names, dir_ / link);
    g_boxes.clear();
    ASSERT_EQ(write_native_model_file(model_buffer, dir_ / c.saved_as, 0), model.size());
    EXPECT_TRUE(g_boxes.empty());
    for (const auto& [link, names] : c.links) EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(fs::file_size(target), model.size() * 4);
    EXPECT_EQ(fs::status(target).permissions(), c.after);
    // No temporary file is left in either folder.
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename().string()[0] == '.') ++entries;
    EXPECT_EQ(entries, 0u);
  }
  ::umask(old_mask);
}

// Targets that could not be written in place are refused with the system's
// text, and stay as they were.
TEST_F(NativeFile, UnwritableTargetsAreRefusedWithTheReason) {
  make_two_group_model();
  const fs::path ro = dir_ / "read_only.mdl";
  put_bytes(ro, "old", 3);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("read_only.mdl", dir_ / "to_read_only.mdl");
  fs::create_symlink("loop_b.mdl", dir_ / "loop_a.mdl");
  fs::create_symlink("loop_a.mdl", dir_ / "loop_b.mdl");
  fs::create_directories(dir_ / "folder.mdl");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.mdl").c_str(), 0600), 0);
  fs::create_symlink("fifo.mdl", dir_ / "to_fifo.mdl");
  fs::create_symlink("sub/missing.mdl", dir_ / "dangling.mdl");
  // A device node of our own folder (the numbers of /dev/null); only root makes one.
  const bool device = ::mknod((dir_ / "device.mdl").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (::geteuid() == 0) {
    EXPECT_TRUE(device);
  }
  struct Case {
    const char* name;
    const char* shown;
    bool needs_user;  // root writes read-only files: an ordinary user is needed
  } const cases[] = {
      {"read_only.mdl", "M315: Permission denied", true},
      {"to_read_only.mdl", "M315: Permission denied", true},
      {"loop_a.mdl", "M315: Too many levels of symbolic links", false},
      {"dangling.mdl", "M315: The symbolic link names no existing file", false},
      {"folder.mdl", "M315: Is a directory", false},
      {"fifo.mdl", "M315: A FIFO is not a regular file", true},
      {"to_fifo.mdl", "M315: A FIFO is not a regular file", true},
      {"fifo.mdl", "M315: A FIFO is not a regular file", false},
      {"device.mdl", "M315: A character device is not a regular file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(fs::symlink_status(dir_ / c.name))) continue;
    const bool ok = run_as_ordinary_user(dir_, [&] {
      g_boxes.clear();
      return write_native_model_file(model_buffer, dir_ / c.name, 0) == 0 &&
             g_boxes == std::vector<std::string>{c.shown};
    }, c.needs_user);
    EXPECT_TRUE(ok);
    EXPECT_EQ(file_bytes(ro), (std::vector<char>{'o', 'l', 'd'}));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to_read_only.mdl"));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.mdl"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / "fifo.mdl")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to_fifo.mdl"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.mdl"));
    EXPECT_FALSE(fs::exists(dir_ / "sub"));
    if (device) {
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status(dir_ / "device.mdl")));
    }
    // Nothing was created beside them.
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST_F(NativeFile, OverwriteOnlyWhenTheUserAgrees) {
  make_two_group_model();
  const fs::path p = dir_ / "ask.mdl";
  put_bytes(p, "old", 3);
  struct Case {
    int ok, choice;
    bool replaced;
  };
  const Case cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok * 10 + c.choice);
    put_bytes(p, "old", 3);
    g_query_ok = c.ok;
    g_query_choice = c.choice;
    const std::size_t n = write_native_model_file(model_buffer, p, 1);
    EXPECT_EQ(n > 0, c.replaced);
    EXPECT_EQ(fs::file_size(p) == 3, !c.replaced);
  }
  EXPECT_EQ(confirm_overwrite(dir_ / "missing.mdl"), 1);
}

TEST_F(NativeFile, ModelFileByNameFitsTheCallersBuffer) {
  make_two_group_model();
  set_record_display_state(nth_group(model_buffer, 1), 2);
  ASSERT_GT(write_native_model_file(model_buffer, dir_ / "cobj_cyl", 0), 0u);
  const std::size_t total = static_cast<std::size_t>(rec_totlen(model_buffer));
  std::vector<int32_t> buf(total);
  ASSERT_EQ(read_model_file_by_name(buf.data(), buf.size(), dir_, "cobj", "cyl"), total);
  EXPECT_EQ(get_record_display_state(nth_group(buf.data(), 1)), 1);

  std::vector<int32_t> small(total - 1);
  EXPECT_EQ(read_model_file_by_name(small.data(), small.size(), dir_, "cobj", "cyl"), 0u);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M3301"});
}

// The seed corpus of the fuzz target: small files of each kind the reader takes.
// With RV_FUZZ_SEEDS set to a folder, the seeds are also written there.
TEST_F(NativeFile, SeedFilesForTheFuzzTarget) {
  init_record(model_buffer, NODE, ROOT);
  set_root_name(model_buffer, "seed");
  add_group(ICKTXT, "g", 1.0f);
  const std::vector<int32_t> native = words_at(model_buffer);
  std::map<std::string, std::vector<char>> seeds;
  ASSERT_GT(write_native_model_file(model_buffer, dir_ / "plain_le.mdl", 0), 0u);
  std::vector<int32_t> other = native;
  to_other_order(other.data());
  put_words(dir_ / "plain_be.mdl", other);
  // A version-32 image: 48-word ROOT, 26-word group, 7-word face.
  std::vector<int32_t> old(48 + 26 + 7 + 9, 0);
  old[0] = 26 + 7 + 9, old[1] = NODE, old[2] = ROOT, old[3] = 48, old[5] = 1, old[47] = 32;
  int32_t* g = old.data() + 48;
  g[0] = 7 + 9, g[1] = NODE, g[2] = GROUP, g[3] = 26, g[5] = 1;
  int32_t* fc = g + 26;
  fc[0] = 9, fc[1] = POLYG3, fc[2] = FACE, fc[3] = 7, fc[5] = 1;
  put_words(dir_ / "old_v32.mdl", old);
  native_file_password = "fuzz";
  native_file_set_kdf_iterations(1000);
  ASSERT_GT(write_native_model_file(model_buffer, dir_ / "protected.rve", 0), 0u);
  // Above the fuzzers' key-derivation limit: the header is taken, the tag is not.
  native_file_set_kdf_iterations(5000);
  ASSERT_GT(write_native_model_file(model_buffer, dir_ / "protected_5000.rve", 0), 0u);

  for (const char* name :
       {"plain_le.mdl", "plain_be.mdl", "old_v32.mdl", "protected.rve", "protected_5000.rve"}) {
    SCOPED_TRACE(name);
    native_file_password.reset();
    if (std::string(name).ends_with(".rve")) native_file_password = "fuzz";
    EXPECT_GT(read_native_model_file(dir_ / name), 0u);
    seeds[name] = file_bytes(dir_ / name);
  }
  EXPECT_TRUE(g_boxes.empty());
  if (const char* out = std::getenv("RV_FUZZ_SEEDS")) {
    for (const auto& [name, bytes] : seeds) put_bytes(fs::path(out) / name, bytes.data(), bytes.size());
  }
}

TEST(NativeFilePaths, ExtensionsAndFolders) {
  EXPECT_EQ(path_with_extension("model", ".rve"), "model.rve");
  EXPECT_EQ(path_with_extension("model.RVE", ".rve"), "model.RVE");
  EXPECT_EQ(path_with_extension("model.rve.bak", ".rve"), "model.rve.bak.rve");
  EXPECT_EQ(path_with_extension(nullptr, ".rve"), "");
  EXPECT_EQ(data_file_path("lib", "cobj_cyl", "mdl", 0), "lib/cobj_cyl.mdl");
  EXPECT_EQ(data_file_path("", "cobj_cyl", "mdl", 0), "cobj_cyl.mdl");
  EXPECT_EQ(data_folder_path("lib", "parts", 0), "lib/parts");
}

}  // namespace

}  // namespace core_native_file_test
