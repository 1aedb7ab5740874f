// Texture images read from files and found by name, and the textures of
// texture records collected into a QNR file.
#include "texture/texture_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "formats/qnr_collect.h"
#include "formats/qnr_library.h"
#include "formats/qnr_reader.h"
#include "formats/qnr_writer.h"
#include "mesh/mesh_context.h"
#include "texture/texture_cache.h"
#include "texture/tests/image_fixtures.h"

namespace texture_texture_files_test {

namespace fs = std::filesystem;

namespace {

// 8 x 16 pixels: the top half (220, 40, 30), the bottom half (20, 40, 210).
const std::vector<uint8_t> kJpeg = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x08, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00,
    0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0a, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01,
    0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x39, 0xd3, 0x9c, 0xb6, 0x05, 0xf9, 0xec, 0x03,
    0x3b, 0xff, 0xd9,
};

void expect_near_rgb(const uint8_t* px, int r, int g, int b) {
  EXPECT_NEAR(px[0], r, 4);
  EXPECT_NEAR(px[1], g, 4);
  EXPECT_NEAR(px[2], b, 4);
  EXPECT_EQ(px[3], 255);
}

class TextureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/texture_files_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    cache_ = root_ / "cache";
    fs::create_directories(cache_);
    texture_cache_set_dir(cache_);
  }
  void TearDown() override {
    texture_cache_set_dir({});
    set_textures_dir(nullptr);
    qnr_write_options() = QnrWriteOptions{};
    qnr_texture_store = nullptr;
    qnr_texture_load = nullptr;
    fs::remove_all(root_);
  }
  fs::path root_, cache_;
};

TEST_F(TextureFiles, PngAndJpegReadBottomRowFirst) {
  // Rows as a PNG holds them: red on top, blue below.
  const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 128};
  ASSERT_EQ(write_texture_pixels_to_cache(px.data(), 1, 2, "two.png"), cache_ / "two.png");
  TextureImage png;
  ASSERT_TRUE(read_texture_image(cache_ / "two.png", &png));
  EXPECT_EQ(png.width, 1);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.rgba, (std::vector<uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));

  put_file(root_ / "w.jpg", kJpeg);
  TextureImage jpg;
  ASSERT_TRUE(read_texture_image(root_ / "w.jpg", &jpg));
  ASSERT_EQ(jpg.width, 8);
  ASSERT_EQ(jpg.height, 16);
  ASSERT_EQ(jpg.rgba.size(), 8u * 16 * 4);
  expect_near_rgb(jpg.rgba.data(), 20, 40, 210);
  expect_near_rgb(jpg.rgba.data() + jpg.rgba.size() - 4, 220, 40, 30);
}

TEST_F(TextureFiles, UncompressedBitmapsReadBottomRowFirst) {
  // 24 bits, 3 x 2, stored bottom row first, rows padded to 12 bytes: bottom
  // row red, green, blue; top row white, black, grey (bytes are B, G, R).
  const std::vector<uint8_t> rows24 = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,
                                       255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
  put_file(root_ / "a.bmp", bmp_file(3, 2, 24, {}, rows24));
  TextureImage a;
  ASSERT_TRUE(read_texture_image(root_ / "a.bmp", &a));
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.height, 2);
  EXPECT_EQ(a.rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                          255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255}));
  // 8 bits with a palette, 2 x 2, stored top row first (negative height).
  const std::vector<uint8_t> palette = {0, 0, 200, 0, 10, 20, 30, 0};
  put_file(root_ / "p.bmp", bmp_file(2, -2, 8, palette, {0, 1, 0, 0, 1, 1, 0, 0}));
  TextureImage p;
  ASSERT_TRUE(read_texture_image(root_ / "p.bmp", &p));
  EXPECT_EQ(p.rgba, (std::vector<uint8_t>{30, 20, 10, 255, 30, 20, 10, 255, 200, 0, 0, 255, 30, 20, 10, 255}));
  // Cut short, an index past the palette, compressed: not read.
  std::vector<uint8_t> cut = bmp_file(3, 2, 24, {}, rows24);
  cut.resize(cut.size() - 1);
  int k = 0;
  for (const auto& bytes : {cut, bmp_file(2, 2, 8, palette, {0, 5, 0, 0, 1, 1, 0, 0}),
                            [&] { auto b = bmp_file(3, 2, 24, {}, rows24); b[30] = 1; return b; }()}) {
    const fs::path f = root_ / ("badbmp" + std::to_string(k++));
    put_file(f, bytes);
    TextureImage image;
    EXPECT_FALSE(read_texture_image(f, &image)) << f;
  }
}

TEST_F(TextureFiles, DamagedAndForeignFilesAreNotRead) {
  std::vector<uint8_t> cut(kJpeg.begin(), kJpeg.begin() + 200);
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  std::vector<uint8_t> png = file_bytes((write_texture_pixels_to_cache(
      std::vector<uint8_t>(16, 7).data(), 2, 2, "p.png")));
  std::vector<uint8_t> png_cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::vector<uint8_t> huge(kJpeg);
  // The frame header's height and width (SOF0 after its length and precision).
  for (std::size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
      break;
    }
  int k = 0;
  for (const auto& bytes : {cut, text, png_cut, huge}) {
    const fs::path p = root_ / ("bad" + std::to_string(k++));
    put_file(p, bytes);
    TextureImage image;
    image.width = 5;
    EXPECT_FALSE(read_texture_image(p, &image)) << p;
    EXPECT_EQ(image.width, 5);  // left as it was
  }
  TextureImage image;
  EXPECT_FALSE(read_texture_image(root_ / "missing.png", &image));
  EXPECT_FALSE(read_texture_image(root_, &image));
}

TEST_F(TextureFiles, ImagesAreFoundByBaseNameInTheCacheThenTheDocumentThenTheTexturesFolder) {
  const fs::path doc = root_ / "doc", textures = root_ / "textures";
  fs::create_directories(doc);
  fs::create_directories(textures);
  ASSERT_TRUE(set_textures_dir(textures.c_str()));
  put_file(textures / "w.jpg", kJpeg);
  TextureImage image;
  EXPECT_EQ(find_texture_file_dir("C:\\maps\\w.jpg", doc, &image), textures);
  EXPECT_EQ(image.height, 16);
  put_file(doc / "w.jpg", kJpeg);
  EXPECT_EQ(find_texture_file_dir("/elsewhere/w.jpg", doc, &image), doc);
  put_file(cache_ / "w.jpg", kJpeg);
  EXPECT_EQ(find_texture_file_dir("w.jpg", doc, &image), cache_);
  // Only base names are looked for: nothing outside the three folders.
  put_file(root_ / "outside.jpg", kJpeg);
  EXPECT_TRUE(find_texture_file_dir("../outside.jpg", doc, &image).empty());
  EXPECT_TRUE(find_texture_file_dir("..", doc, &image).empty());
  EXPECT_TRUE(find_texture_file_dir("", doc, &image).empty());
}

// Appends a copy of rec to the NODE record at the start of buf.
void append_child(std::vector<int32_t>& buf, const int32_t* rec) {
  buf.insert(buf.end(), rec, rec + rec_totlen(rec));
  buf[W_DATALEN] = static_cast<int32_t>(buf.size()) - buf[W_HEADLEN];
}

std::vector<int32_t> new_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 8, 0);
  init_record(r.data(), listtype, subtype);
  r.resize(static_cast<std::size_t>(rec_totlen(r.data())));
  return r;
}

// A texture space numbered `number` whose second box names the image, by its
// long name or by its record name; the first box is never taken.
std::vector<int32_t> texture_space(int32_t number, const char* name, bool long_name) {
  std::vector<int32_t> space = new_record(NODE, TEXTURE_SPACE);
  set_record_word35(space.data(), number);
  std::vector<int32_t> first = new_record(POLYL2, TEXTURE_BOX);
  set_record_name(first.data(), "first");
  append_child(space, first.data());
  std::vector<int32_t> box = new_record(POLYL2, TEXTURE_BOX);
  if (long_name) {
    set_record_name(box.data(), "short");
    set_texture_long_name(box.data(), name);
  } else {
    set_record_name(box.data(), name);
  }
  append_child(space, box.data());
  return space;
}

// The second box of a texture space in buf.
int32_t* second_box(int32_t* space) {
  int32_t* found = nullptr;
  int n = 0;
  rec_for_each_child(space, [&](int32_t* c) {
    if (++n == 2) found = c;
    return true;
  });
  return found;
}

// A textured triangle model: a QNR file of another program read back gives
// a group with an object for the textured faces (part 0) and one for the
// others (part 1). The group again, each object followed by its texture
// space: part 0 names the image by its long name, part 1 by its record name.
void textured_group(const fs::path& dir, std::vector<int32_t>* group) {
  model_block_init();
  const fs::path in = dir / "in.qnr";
  {
    CQnr q;
    ASSERT_TRUE(q.Open(0, in));
    const uint8_t c[3] = {255, 255, 255}, key[3] = {};
    ASSERT_TRUE(q.WriteFileHeader("Other", 3, 2, 1, c));
    const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const auto& pt : pts) ASSERT_TRUE(q.WriteVertex(pt, c, -1));
    const int32_t v0[3] = {0, 1, 2}, v1[3] = {1, 3, 2};
    const uint8_t rgb[9] = {};
    ASSERT_TRUE(q.WriteColorFace(v0, rgb, 0));
    ASSERT_TRUE(q.WriteColorFace(v1, rgb, -1));
    const std::vector<uint8_t> px(4 * 4, 200);
    ASSERT_TRUE(q.WriteTexture(0, "in.png", 2, 2, 1, 1, 1, 0, key, 4, px.data()));
    const float s[3] = {0, 1, 0}, t[3] = {0, 0, 1};
    ASSERT_TRUE(q.WriteTexFace(0, s, t));
    ASSERT_TRUE(q.Close());
  }
  ASSERT_EQ(read_qnr_model(in), 1);
  ASSERT_EQ(rec_subtype(work_buffer), ICKTXT);
  group->assign(work_buffer, work_buffer + rec_headlen(work_buffer));
  (*group)[W_DATALEN] = 0;
  rec_for_each_child(work_buffer, [&](int32_t* c) {
    append_child(*group, c);
    const bool part0 = get_record_word34(c) == 0;
    const auto space = texture_space(part0 ? 7 : 8, "C:\\m\\wood.jpg", part0);
    if (!part0) append_child(*group, new_record(NODE, INTERSET2).data());
    append_child(*group, space.data());
    return true;
  });
  set_record_word26_ptr(work_buffer, 0);
}

// What a written QNR file holds: its texture names, the texture of each face
// and of each texture face.
struct Written {
  std::vector<std::string> textures;
  std::vector<int32_t> face_tex, texface_tex;
  int32_t texture_mode = -1;
};

void read_written(const fs::path& out, Written* w) {
  CQnr r;
  ASSERT_TRUE(r.Open(1, out));
  int32_t version, cm, tm, units;
  std::string creator;
  uint8_t colour[3];
  ASSERT_TRUE(r.ReadFileHeader(&version, &creator, &cm, &tm, &units, colour));
  w->texture_mode = tm;
  uint32_t type = 0, n = 0;
  uint64_t size = 0;
  while (r.ReadBlockHeader(&type, &size)) {
    ASSERT_TRUE(r.GetNumberOfElements(&n) || type == QNR_BLOCK_MEMOS);
    if (type == QNR_BLOCK_TEXTURES_ALPHA) {
      int32_t id, width, height, fa, fb, alpha, use_key;
      std::string name;
      uint8_t key[3];
      ASSERT_TRUE(
          r.ReadTextureHeader(&id, &name, &width, &height, &fa, &fb, &alpha, &use_key, key));
      w->textures.push_back(name);
      EXPECT_EQ(width, 8);
      EXPECT_EQ(height, 16);
      std::vector<uint8_t> px;
      ASSERT_TRUE(r.ReadTextureImage(width, height, 4, &px));
      expect_near_rgb(px.data(), 20, 40, 210);  // the bottom row first
    } else if (type == QNR_BLOCK_COLOR_FACES) {
      for (uint32_t i = 0; i < n; ++i) {
        int32_t v[3], t;
        uint8_t rgb[9];
        ASSERT_TRUE(r.ReadColorFace(v, rgb, &t));
        w->face_tex.push_back(t);
      }
    } else if (type == QNR_BLOCK_TEX_FACES) {
      for (uint32_t i = 0; i < n; ++i) {
        int32_t t;
        float s[3], tt[3];
        ASSERT_TRUE(r.ReadTexFace(&t, s, tt));
        w->texface_tex.push_back(t);
      }
    } else {
      r.SkipBlockData();
    }
  }
  EXPECT_FALSE(r.Failed());
  std::sort(w->face_tex.begin(), w->face_tex.end());
}

TEST_F(TextureFiles, TexturesOfTextureRecordsGoIntoAQnrFile) {
  texture_cache_install();
  put_file(cache_ / "wood.jpg", kJpeg);
  std::vector<int32_t> group;
  ASSERT_NO_FATAL_FAILURE(textured_group(root_, &group));
  qnr_write_options().with_textures = 1;
  const fs::path out = root_ / "out.qnr";
  ASSERT_EQ(write_qnr_file(group.data(), out), 1);
  // The names are back.
  std::vector<int32_t*> spaces;
  rec_for_each_child(group.data(), [&](int32_t* c) {
    if (rec_subtype(c) == TEXTURE_SPACE) spaces.push_back(c);
    return true;
  });
  ASSERT_EQ(spaces.size(), 2u);
  EXPECT_STREQ(get_texture_long_name(second_box(spaces[0])), "C:\\m\\wood.jpg");
  EXPECT_STREQ(get_record_name(second_box(spaces[0])), "short");
  EXPECT_STREQ(get_record_name(second_box(spaces[1])), "C:\\m\\wood.jpg");

  Written w;
  ASSERT_NO_FATAL_FAILURE(read_written(out, &w));
  // Both surfaces name the same image, found by its base name: one entry.
  EXPECT_EQ(w.texture_mode, 2);
  EXPECT_EQ(w.textures, std::vector<std::string>{"C:\\m\\wood.png"});
  EXPECT_EQ(w.face_tex, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(w.texface_tex, std::vector<int32_t>{0});
  mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(group.data())));

  // The model image in the file names the texture by its output name.
  ASSERT_EQ(read_qnr_model(out), 1);
  ASSERT_EQ(rec_subtype(work_buffer), ROOT);
  std::vector<std::string> long_names;
  rec_for_each_child(work_buffer, [&](int32_t* g) {
    rec_for_each_child(g, [&](int32_t* c) {
      if (rec_subtype(c) == TEXTURE_SPACE) long_names.push_back(get_texture_long_name(second_box(c)));
      return true;
    });
    mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(g)));
    set_record_word26_ptr(g, 0);
    return true;
  });
  EXPECT_EQ(long_names, (std::vector<std::string>{"C:\\m\\wood.png", ""}));
}

// An image that is not found makes no texture entry; its faces go without.
TEST_F(TextureFiles, ATextureWhoseImageIsMissingLeavesItsFacesWithoutTexture) {
  texture_cache_install();
  std::vector<int32_t> group;
  ASSERT_NO_FATAL_FAILURE(textured_group(root_, &group));
  qnr_write_options().with_textures = 1;
  const fs::path out = root_ / "out.qnr";
  ASSERT_EQ(write_qnr_file(group.data(), out), 1);
  Written w;
  ASSERT_NO_FATAL_FAILURE(read_written(out, &w));
  EXPECT_EQ(w.texture_mode, 0);
  EXPECT_TRUE(w.textures.empty());
  EXPECT_EQ(w.face_tex, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(w.texface_tex, std::vector<int32_t>{-1});
  mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(group.data())));
}

}  // namespace

}  // namespace texture_texture_files_test
