// What the file readers do with paths that are no regular file (a folder, a
// FIFO, a device) or whose reads fail: refuse them as read errors, at once,
// without reading them as empty input and without waiting on a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/file_io.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/tests/file_test_util.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/stl_stream.h"
#include "mesh/triangles.h"
#include "model/io/mesh_model_file.h"

namespace model_io_unreadable_files_test {

namespace fs = std::filesystem;

namespace {

class UnreadableFiles : public FileTest {
 protected:
  UnreadableFiles() : FileTest("unreadable_files_test", {313, 2089, 3301, 3434}) {}
  void SetUp() override {
    FileTest::SetUp();
    model_block_init();
    fs::create_directories(dir_ / "folder.stl");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.stl").c_str(), 0600), 0);
  }
  void TearDown() override {
    native_file_reset();
    FileTest::TearDown();
  }

  struct Kind {
    const char* what;
    fs::path path;
    int err;  // what open_regular_file tells
  };
  std::vector<Kind> kinds() const {
    return {
        {"folder", dir_ / "folder.stl", EISDIR},
        {"FIFO without a writer", dir_ / "fifo.stl", kNotRegularFile},
        {"device", "/dev/zero", kNotRegularFile},
        {"missing", dir_ / "missing.stl", ENOENT},
    };
  }
};

TEST_F(UnreadableFiles, OpenSaysWhyAFileIsRefused) {
  for (const Kind& k : kinds()) {
    SCOPED_TRACE(k.what);
    int err = 0;
    std::uint64_t size = 77;
    EXPECT_FALSE(open_regular_file(k.path, &size, &err).valid());
    EXPECT_EQ(err, k.err);
    EXPECT_EQ(size, 77u);
    err = 0;
    EXPECT_EQ(open_regular_stream(k.path, &size, &err), nullptr);
    EXPECT_EQ(err, k.err);
  }
  EXPECT_EQ(file_error_text(EISDIR), "Is a directory");
  EXPECT_EQ(file_error_text(kNotRegularFile), "Not a regular file");
}

// Every reader that opens a file by its path refuses each kind as a read
// error (error 313 where it reports one).
TEST_F(UnreadableFiles, EveryReaderRefusesThem) {
  MeshContext* ctx = mesh_context_new();
  ASSERT_NE(ctx, nullptr);
  struct Reader {
    const char* name;
    std::function<bool(const fs::path&)> refuses;
    bool reports_313;
  };
  const Reader readers[] = {
      {"native model file", [](const fs::path& p) { return read_native_model_file(p) == 0; },
       true},
      {"protected native model file",
       [](const fs::path& p) {
         native_file_password = "pw";
         const bool refused = read_native_model_file(p) == 0;
         native_file_password.reset();
         return refused;
       },
       true},
      {"model file with meshes", [](const fs::path& p) { return load_model_with_meshes(p) == 0; },
       true},
      {"triangle exchange file",
       [&](const fs::path& p) {
         TriCell* list = nullptr;
         int count = 0;
         float box[6];
         const bool refused = tri_exchange_read(p, &list, &count, box, ctx) == 0;
         trilist_free(&list, ctx);
         return refused && count == 0;
       },
       false},
      {"STL probe", [](const fs::path& p) { return is_ascii_stl_file(p) == 0; }, true},
      {"message catalogue",
       [&](const fs::path& p) {
         const fs::path cat = dir_ / "odd_cat";
         fs::remove_all(cat);
         fs::create_directories(cat);
         fs::create_symlink(p, cat / "msg.str");
         fs::create_symlink(p, cat / "msg.inx");
         ::setenv("RV_MSGDIR", cat.c_str(), 1);
         const bool refused = open_msg_catalogue(nullptr) == 0 && get_msg(313, 2) == nullptr;
         ::setenv("RV_MSGDIR", (dir_ / "cat").c_str(), 1);
         open_msg_catalogue(nullptr);  // the test catalogue again
         return refused;
       },
       false},
  };
  for (const Reader& r : readers) {
    for (const Kind& k : kinds()) {
      SCOPED_TRACE(std::string(r.name) + ", " + k.what);
      msgout_reset();
      g_boxes.clear();
      EXPECT_TRUE(r.refuses(k.path));
      if (r.reports_313) {
        EXPECT_EQ(error_text(), "M2089");  // error 313 went to the error report
        EXPECT_TRUE(g_boxes.empty());
      }
    }
  }
  mesh_context_free(ctx);
}

// A stream that fails on its first read (a folder opened with fopen) is a read
// error with the system's error number, not an empty model.
TEST_F(UnreadableFiles, StlStreamOnAFolderIsAReadError) {
  std::FILE* f = std::fopen((dir_ / "folder.stl").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  StlStream* s = stl_stream_new();
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  StlFacet facet;
  EXPECT_EQ(stl_stream_read_facet(s, &facet), 0);
  int error = 0, last_error = 0;
  stl_stream_get(s, STL_Q_ERROR, &error);
  stl_stream_get(s, STL_Q_LAST_ERROR, &last_error);
  EXPECT_EQ(error, STL_ERR_READ);
  EXPECT_EQ(last_error, EISDIR);
  EXPECT_STREQ(stl_stream_error_text(s), "read error");
  stl_stream_close(s);
  std::fclose(f);

  // An empty file is still an empty model.
  const fs::path empty = dir_ / "empty.stl";
  put_bytes(empty, "", 0);
  f = std::fopen(empty.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  s = stl_stream_new();
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  EXPECT_EQ(stl_stream_read_facet(s, &facet), 0);
  stl_stream_get(s, STL_Q_ERROR, &error);
  EXPECT_EQ(error, STL_OK);
  stl_stream_close(s);
  std::fclose(f);
}

}  // namespace

}  // namespace model_io_unreadable_files_test
