#include "model/io/mesh_model_file.h"

#include <sys/mman.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/file_io.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "core/records.h"
#include "core/sealed_file.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/mesh_sections.h"
#include "mesh/exchange.h"
#include "mesh/kept_walks.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/huge_block.h"
#include "util/unfilled_vector.h"

static_assert(std::endian::native == std::endian::little,
              "model images are kept in memory as little-endian words");

int undo_write_mode = 0;
int undo_read_mode = 0;
int undo_write_behind_from = 100000;
std::size_t undo_write_behind_block_bytes = 8 * kHugePageBytes;

namespace {

constexpr int kStatusWritingUndo = 41620;
constexpr int kStatusReadingUndo = 41619;
constexpr int kTitleUndoData = 41618;
constexpr int32_t kFirstMeshFileVersion = 800;
constexpr int kMaxHeaderWords = 99;

// Bytes on their way to a file through memory, in blocks of whole huge
// pages: write() fills them, a thread of its own running drain() writes each
// full one out and gives it back, so that only what the file has not taken
// yet is held. Once the writer runs, a block is taken only while fewer than
// kMaxHeld wait for it; one written out while more are to come is kept for
// the next, its pages already in. A new block is touched on all cores when
// it is taken: one writer faulting fresh pages in one after another is
// slower than the encoding.
class MemoryBlocks final : public ByteSink {
 public:
  MemoryBlocks() = default;
  MemoryBlocks(const MemoryBlocks&) = delete;
  MemoryBlocks& operator=(const MemoryBlocks&) = delete;
  ~MemoryBlocks() override {
    for (const Block& b : blocks_)
      if (b.data) huge_block_free(b.data, block_bytes_);
    if (spare_) huge_block_free(spare_, block_bytes_);
  }

  bool write(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
      if (!current_ || used_ == block_bytes_) {
        hand_over();
        if (!add_block()) return false;
      }
      const std::size_t k = std::min(n, block_bytes_ - used_);
      copy_bytes(current_ + used_, p, k);
      used_ += k;
      p += k;
      n -= k;
    }
    return true;
  }
  // Room for n bytes in a block, counted as written; a block too full for
  // them goes to the writer first. Null when n exceeds a block or memory
  // runs out.
  unsigned char* place(std::size_t n) override {
    if (n == 0 || n > block_bytes_) return nullptr;
    if (!current_ || block_bytes_ - used_ < n) {
      hand_over();
      if (!add_block()) return nullptr;
    }
    unsigned char* at = current_ + used_;
    used_ += n;
    return at;
  }
  std::size_t room() override { return current_ ? block_bytes_ - used_ : 0; }
  // No more bytes come; keep: the file is to be committed once written.
  void close(bool keep) {
    hand_over();
    unsigned char* spare = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
      keep_ = keep;
      std::swap(spare, spare_);
      more_.notify_one();
    }
    if (spare) huge_block_free(spare, block_bytes_);
  }
  // The writer's loop: every block handed over written to file in turn and
  // given back, until close(); then the file committed or discarded. true
  // when the whole file was committed.
  bool drain(ReplacementFile& file) {
    bool ok = true;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      draining_ = true;
    }
    for (std::size_t next = 0;; ++next) {
      Block b{};
      {
        std::unique_lock<std::mutex> hold(lock_);
        more_.wait(hold, [&] { return next < ready_ || closed_; });
        if (next >= ready_) break;
        b = blocks_[next];
      }
      ok = ok && file.write(b.data, b.used);
      {
        const std::lock_guard<std::mutex> hold(lock_);
        blocks_[next].data = nullptr;
        ++written_;
        if (!closed_ && !spare_) std::swap(b.data, spare_);
        taken_.notify_one();
      }
      if (b.data) huge_block_free(b.data, block_bytes_);
    }
    const std::lock_guard<std::mutex> hold(lock_);
    draining_ = false;
    taken_.notify_one();
    ok = ok && keep_ && file.commit(false);
    if (!ok) {
      error_ = keep_ ? file.error() : 0;
      file.discard();
    }
    return ok;
  }
  // errno of the writer's failure, once drain() answered.
  int error() const { return error_; }

 private:
  const std::size_t block_bytes_ = undo_write_behind_block_bytes;
  static constexpr std::size_t kPageBytes = 4096;
  // A million triangles' sections (86 MB) fit without waiting for the
  // writer: while other processes write much, the system holds up each
  // write of a block for tens of milliseconds.
  static constexpr std::size_t kMaxHeld = 6;
  struct Block {
    unsigned char* data;
    std::size_t used;
  };

  // A big copy goes on all cores: one thread alone is slower than the
  // encoding that fills the bytes.
  static void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t n) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    if (n < 2 * kPiece) {
      std::memcpy(to, from, n);
      return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (n + kPiece - 1) / kPiece, 1),
                      [=](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i)
                          std::memcpy(to + i * kPiece, from + i * kPiece,
                                      std::min(kPiece, n - i * kPiece));
                      });
  }

  // The block being filled goes to the writer.
  void hand_over() {
    if (!current_) return;
    const std::lock_guard<std::mutex> hold(lock_);
    blocks_.back().used = used_;
    ready_ = blocks_.size();
    current_ = nullptr;
    more_.notify_one();
  }
  bool add_block() {
    unsigned char* m = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      taken_.wait(hold, [&] { return ready_ - written_ < kMaxHeld || !draining_; });
      std::swap(m, spare_);
    }
    if (!m) {
      m = static_cast<unsigned char*>(huge_block_alloc(block_bytes_));
      if (!m) return false;
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, block_bytes_ / kPageBytes, 64),
                        [m](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) m[i * kPageBytes] = 0;
                        });
    }
    try {
      const std::lock_guard<std::mutex> hold(lock_);
      blocks_.push_back(Block{m, 0});
    } catch (const std::bad_alloc&) {
      huge_block_free(m, block_bytes_);
      return false;
    }
    current_ = m;
    used_ = 0;
    return true;
  }

  std::mutex lock_;
  std::condition_variable more_;
  std::condition_variable taken_;
  std::size_t written_ = 0;   // blocks the writer has taken (under lock_)
  bool draining_ = false;     // under lock_
  std::deque<Block> blocks_;  // under lock_
  unsigned char* spare_ = nullptr;  // a block written out, for the next (under lock_)
  std::size_t ready_ = 0;     // blocks handed over (under lock_)
  bool closed_ = false;       // under lock_
  bool keep_ = false;         // under lock_
  unsigned char* current_ = nullptr;  // the block being filled
  std::size_t used_ = 0;
  int error_ = 0;
};

// The file being saved, as the sections see it. A plain file takes the
// sections' bytes straight, without the sealing writer's copy, or with
// memory given, into it.
class ModelFileSink final : public ByteSink {
 public:
  ModelFileSink(SealingWriter& out, ReplacementFile& file, bool sealed, MemoryBlocks* memory = nullptr)
      : out_(out), file_(file), sealed_(sealed), memory_(sealed ? nullptr : memory) {}
  bool write(const void* data, std::size_t n) override {
    if (sealed_) return out_.write(data, n);
    // Unsealed, finish only writes out what the writer holds.
    if (!out_.finish()) return false;
    if (memory_) {
      if (memory_->write(data, n)) return true;
      error_ = ENOMEM;
      return false;
    }
    if (file_.write(data, n)) return true;
    error_ = file_.error();
    return false;
  }
  // Room in memory when the bytes go through it.
  unsigned char* place(std::size_t n) override {
    if (sealed_ || !memory_ || !out_.finish()) return nullptr;
    return memory_->place(n);
  }
  std::size_t room() override { return sealed_ || !memory_ ? 0 : memory_->room(); }
  bool failed() const { return out_.failed() || error_ != 0; }
  int error() const { return out_.failed() ? out_.error() : error_; }
  // The sections go straight to the file after all.
  void write_at_once() { memory_ = nullptr; }

 private:
  SealingWriter& out_;
  ReplacementFile& file_;
  bool sealed_;
  MemoryBlocks* memory_;
  int error_ = 0;
};

// ---- Progress ------------------------------------------------------------------------

// Main progress window with Stop, or in undo mode the file progress window.
class Progress final : public SectionProgress {
 public:
  explicit Progress(bool undo) : undo_(undo) {}
  ~Progress() override { hide(); }

  void show_window(const char* title) {
    file_progress_set_title(title);
    file_progress_set_label("");
    file_progress_reset();
    file_progress_show();
    shown_ = true;
  }
  void hide() {
    if (shown_) file_progress_hide();
    shown_ = false;
  }
  // Shows the percentage; false once the user stopped (never in undo mode).
  bool set(int percent) {
    if (undo_) {
      if (shown_) file_progress_set_percent(percent);
      return true;
    }
    progress_set_percent(percent);
    // Once stopped, every later poll fails at once.
    if (!progress_stop_flag && progress_poll() != 0 && !progress_stop_flag) return true;
    stopped_ = true;
    return false;
  }
  bool stopped() const { return stopped_; }
  bool set_if_changed(int percent) {
    if (percent == last_) return true;
    last_ = percent;
    return set(percent);
  }

  // Saving: the share of group g.
  void begin_group(int g, double share) {
    group_ = g;
    share_ = share;
  }
  bool write_step(int pass, uint64_t i, uint64_t t) override {
    if (t == 0) return true;
    const double base = group_ * share_;
    const double p = base + (pass - 1) * share_ / 3 + static_cast<double>(i) / t * share_ / 3;
    const int cap = 10 + static_cast<int>(base + pass * share_ / 3);
    return set_if_changed(std::min(10 + static_cast<int>(p), cap));
  }

  // Loading: bytes consumed of the file's length.
  void watch(const ByteSource* src, uint64_t length) {
    src_ = src;
    length_ = length;
  }
  bool read_step() override {
    if (!src_ || length_ == 0) return true;
    return set_if_changed(static_cast<int>(std::min<uint64_t>(100, src_->consumed() * 100 / length_)));
  }

 private:
  bool undo_;
  bool shown_ = false;
  bool stopped_ = false;
  int last_ = -1;
  int group_ = 0;
  double share_ = 90;
  const ByteSource* src_ = nullptr;
  uint64_t length_ = 0;
};

// ---- Saving --------------------------------------------------------------------------

// The groups whose meshes the file carries, in order.
std::vector<int32_t*> mesh_groups(int32_t* rec) {
  std::vector<int32_t*> out;
  auto has_context = [](const int32_t* g) {
    return mesh_context_from_handle(get_record_word26_ptr(g)) != nullptr;
  };
  if (rec_subtype(rec) != ROOT && rec_subtype(rec) == ICKTXT && has_context(rec))
    out.push_back(rec);
  rec_for_each_child(rec, [&](int32_t* g) {
    if (rec_subtype(g) == ICKTXT && get_record_word28(g) != 0 && has_context(g))
      out.push_back(g);
    return true;
  });
  return out;
}

int count_icktxt_children(const int32_t* rec) {
  int n = 0;
  rec_for_each_child(rec, [&](const int32_t* g) {
    if (rec_subtype(g) == ICKTXT) ++n;
    return true;
  });
  return n;
}

enum class SectionWrite { kOk, kWriteFailed, kTooLarge, kNoMemory, kStopped };

// The triangle records carry no triangle-set number (the face record, header
// word 34, a triangle belongs to), so a mesh section whose triangles have any
// is followed by a section of kind 2, which other readers skip: one int32 set
// number for each triangle record, in record order.
constexpr int32_t kSetNumbersTag = 666;

// A group's triangles as a section writes them; filled on all cores.
using TriangleList = UnfilledVector<TopoTriangle*>;

bool write_set_numbers(ByteSink& out, const TriangleList& tris, int32_t number) {
  const bool any = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, tris.size(), 4096), false,
      [&](const tbb::blocked_range<std::size_t>& r, bool found) {
        for (std::size_t k = r.begin(); k != r.end() && !found; ++k) found = toptri_set_id(tris[k]) != 0;
        return found;
      },
      [](bool a, bool b) { return a || b; });
  if (!any) return true;
  const uint64_t length = SECTION_HEADER_BYTES + 4 * static_cast<uint64_t>(tris.size());
  if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return true;
  std::unique_ptr<int32_t[]> sets;
  try {
    sets = std::make_unique_for_overwrite<int32_t[]>(tris.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) sets[k] = toptri_set_id(tris[k]);
                    });
  SectionHeader h;
  h.tag = kSetNumbersTag;
  h.length = static_cast<int32_t>(length);
  h.kind = SECTION_KIND_SKIPPED;
  h.number = number;
  unsigned char head[SECTION_HEADER_BYTES];
  encode_section_header(h, head);
  return out.write(head, sizeof head) && out.write(sets.get(), 4 * tris.size());
}

// The triangles of the tree in the order of the list tree_collect_all makes
// (the last one first met in a walk of the leaves comes first), each once;
// with recs, the walk's records too (tree_walk_last_first).
bool collect_tree_triangles(MeshContext* ctx, TriangleList& out, std::vector<TriRecord*>* recs) {
  return tree_walk_last_first(ctx, recs, &out);
}

// Whether trilist_check_neighbours would change a link of the triangles: a
// neighbour that does not list the triangle back or does not share the edge.
bool has_unsound_link(const TriangleList& tris) {
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, tris.size(), 4096), false,
      [&](const tbb::blocked_range<std::size_t>& r, bool found) {
        for (std::size_t k = r.begin(); k != r.end() && !found; ++k) {
          const TopoTriangle* t = tris[k];
          for (int i = 0; i < 3 && !found; ++i) {
            const TopoTriangle* n = t->nb[i];
            if (!n) continue;
            int slot = -1;
            found = !toptri_neighbour_slot(t, n, &slot) ||
                    !toptri_edge_of_vertices(t->v[i], t->v[(i + 1) % 3], n, &slot);
          }
        }
        return found;
      },
      [](bool a, bool b) { return a || b; });
}

SectionWrite write_group_section(ModelFileSink& out, int32_t* group, Progress& progress) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  TriangleList tris;
  // The walk's records kept for a run that collects the tree next.
  std::vector<TriRecord*> walked;
  const bool keep = tree_walks_kept();
  if (!collect_tree_triangles(ctx, tris, keep ? &walked : nullptr)) return SectionWrite::kNoMemory;
  // One-sided links are mended as the neighbour check mends them.
  if (has_unsound_link(tris) && !trilist_check_neighbours(nullptr, ctx))
    return SectionWrite::kNoMemory;
  const int no_neighbours = get_record_word57_bit0(group);
  int r = exchange_write_triangles(out, tris.data(), tris.size(), get_record_word28(group),
                                   no_neighbours, &progress);
  if (r && !write_set_numbers(out, tris, get_record_word28(group))) r = 0;
  if (r) {
    if (keep) tree_walk_keep(ctx, std::move(walked));
    return SectionWrite::kOk;
  }
  if (out.failed()) return SectionWrite::kWriteFailed;
  return progress.stopped() ? SectionWrite::kStopped : SectionWrite::kTooLarge;
}

// ---- Loading -------------------------------------------------------------------------

constexpr const char* kMismatchA = "Data mismatch in backup file, a.";
constexpr const char* kMismatchB = "Data mismatch in backup file, b.";

// A file mapped read-only whole, its pages read in at once; empty when the
// system refuses.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(int fd, uint64_t size) {
    if (size == 0 || size > std::numeric_limits<std::size_t>::max()) return;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                     MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<const unsigned char*>(p);
    size_ = static_cast<std::size_t>(size);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile& operator=(MappedFile&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Deciphers a protected file whole into plain.
UnsealResult unseal_whole_file(int fd, uint64_t size, std::vector<unsigned char>& plain) {
  SealedHeader header;
  uint64_t body = 0;
  if (native_file_password->empty() || !read_sealed_header(fd, size, header, &body) ||
      body > std::numeric_limits<std::size_t>::max() / 2)
    return UnsealResult::kNotAuthentic;
  plain.resize(static_cast<std::size_t>(body));
  return unseal_file_body(fd, header, body, *native_file_password, plain.data());
}

// Contexts made by one load: freed unless the load succeeds.
class LoadedContexts {
 public:
  ~LoadedContexts() {
    if (kept_) return;
    for (MeshContext* c : made_) mesh_context_free(c);
    if (image_) clear_mesh_context_handles(image_);
  }
  void add(MeshContext* c) { made_.push_back(c); }
  void set_image(int32_t* image) { image_ = image; }
  void keep() { kept_ = true; }

 private:
  std::vector<MeshContext*> made_;
  int32_t* image_ = nullptr;
  bool kept_ = false;
};

// Gives a triangle model its context; false when it cannot take it.
bool give_context(int32_t* group, MeshContext* ctx) {
  if (rec_subtype(group) != ICKTXT || rec_headlen(group) <= 26 ||
      get_record_word26_ptr(group) != 0)
    return false;
  const int32_t h = mesh_context_handle(ctx);
  set_record_word26_ptr(group, h);
  if (get_record_word26_ptr(group) != h) return false;
  ctx->mesh_number = 0;
  if (ctx->tri_count == 0 && ctx->tree) {
    float box[6];
    if (get_record_bbox3d(group, box, 0)) std::copy(box, box + 6, ctx->tree->box);
  }
  return true;
}

// Attaches a section's context to its group of the image. False (and the
// mismatch reported) when it finds none; the caller frees the context then.
bool attach_context(int32_t* image, MeshContext* ctx) {
  if (rec_subtype(image) != ROOT) {
    if (give_context(image, ctx)) return true;
    const bool taken = rec_subtype(image) == ICKTXT && get_record_word26_ptr(image) != 0;
    MsgBoxOk(taken ? kMismatchA : kMismatchB);
    return false;
  }
  int32_t* target = nullptr;
  int matches = 0;
  rec_for_each_child(image, [&](int32_t* g) {
    const int32_t n = get_record_word28(g);
    if (rec_subtype(g) == ICKTXT && n != 0 && n == ctx->mesh_number) {
      ++matches;
      if (!target) target = g;
    }
    return true;
  });
  if (!target) {
    MsgBoxOk(kMismatchB);
    return false;
  }
  if (!give_context(target, ctx)) {
    MsgBoxOk(kMismatchA);
    return false;
  }
  if (matches > 1) MsgBoxOk(kMismatchA);
  return true;
}

enum class LoadFail { kNone, kBadFile, kNoMemory };

// Builds the context of one section read and attaches it.
LoadFail load_section(SectionTriangles& s, int32_t number, int32_t* image,
                      LoadedContexts& made, bool* attached) {
  *attached = false;
  resolve_mesh_neighbours(s);
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return LoadFail::kNoMemory;
  ctx->mesh_number = number;
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  // A snapshot put back keeps its triangles' status as it was taken.
  if (!register_mesh_triangles(s, &list, &count, ctx, box, undo_read_mode == 0)) {
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    return LoadFail::kNoMemory;
  }
  int err = 0;
  // The section's links were checked when it was read; the list's cells go
  // into the tree's leaves.
  const int built = mesh_tree_build_consume(&list, static_cast<uint32_t>(count), box, &err, ctx);
  trilist_free(&list, ctx);
  if (!built) {
    mesh_context_free(ctx);
    return LoadFail::kNoMemory;
  }
  if (attach_context(image, ctx)) {
    made.add(ctx);
    *attached = true;
  } else {
    mesh_context_free(ctx);
  }
  return LoadFail::kNone;
}

int fail_load(LoadFail f) {
  if (f == LoadFail::kBadFile) show_message(3301);
  if (f == LoadFail::kNoMemory) show_message(276);
  return 0;
}

int load_through_native_reader(const std::filesystem::path& path) {
  return read_native_model_file(path) != 0 ? 1 : 0;
}

}  // namespace

int count_model_objects(int* objects, int* triangles) {
  if (!objects || !triangles) return 0;
  *objects = 0;
  *triangles = 0;
  if (!model_buffer) return 1;
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    if (listdepth_of_subtype(rec_subtype(g)) != LEVEL_GROUP) return true;
    *objects += count_child_records(g);
    if (rec_subtype(g) == ICKTXT)
      if (MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g)))
        *triangles += static_cast<int>(std::min<uint32_t>(c->tri_count, INT32_MAX));
    return true;
  });
  return 1;
}

namespace {

// A file whose sections go through memory blocks and a thread of their own.
struct WriteBehind {
  std::unique_ptr<ReplacementFile> file;
  MemoryBlocks memory;
};

int save_model(int32_t* rec, const std::filesystem::path& path, std::shared_future<bool>* written) {
  if (!rec || path.empty()) return 0;
  const bool undo = undo_write_mode != 0;
  const int g_count = count_icktxt_children(rec);
  Progress progress(undo);
  struct StatusClear {
    bool on;
    ~StatusClear() {
      if (on) SetStatusText("");
    }
  } status_clear{undo};
  bool behind = false;
  if (undo) {
    int objects = 0, triangles = 0;
    count_model_objects(&objects, &triangles);
    SetStatusText(GetLangText(kStatusWritingUndo).c_str());
    if (objects > 1000 || triangles > 100000) progress.show_window(GetLangText(kTitleUndoData).c_str());
    behind = written && triangles >= undo_write_behind_from;
  }
  if (!progress.set(0)) return 0;

  if (int64_t{rec[W_DATALEN]} + rec[W_HEADLEN] == 0) return 1;
  bool seal = false;
  const std::size_t total = checked_save_length(rec, &seal);
  if (total == 0) return 0;
  behind = behind && !seal;
  number_mesh_groups(rec);
  const std::vector<int32_t*> groups = mesh_groups(rec);

  // Everything goes to a new file beside the old one, renamed over it at the end.
  auto file_owned = std::make_unique<ReplacementFile>(path);
  ReplacementFile& file = *file_owned;
  if (!file.is_open()) {
    report_create_error(file.error());
    return 0;
  }
  std::shared_ptr<WriteBehind> rest;
  std::shared_future<bool> rest_written;
  auto discard = [&]() {
    if (rest_written.valid()) {
      // The writer gives the file up; then nothing else touches it.
      rest->memory.close(false);
      rest_written.wait();
      return 0;
    }
    file.discard();
    return 0;
  };
  auto write_failed = [&](int err) {
    discard();
    report_write_error(err);
    return 0;
  };

  if (behind) rest = std::make_shared<WriteBehind>();
  SealingWriter out(file);
  ModelFileSink sink(out, file, seal, rest ? &rest->memory : nullptr);
  if (!write_model_image(out, rec, total, seal)) return write_failed(out.error());
  if (rest) {
    // The image is out; from here the sections' thread alone writes the file.
    if (!out.finish()) return write_failed(out.error());
    rest->file = std::move(file_owned);
    try {
      rest_written = std::async(std::launch::async, [rest] {
                       return rest->memory.drain(*rest->file);
                     }).share();
    } catch (const std::system_error&) {
      // No thread to be had: the sections go to the file now.
      sink.write_at_once();
      file_owned = std::move(rest->file);
      rest.reset();
    }
  }
  if (g_count > 0 && !progress.set_if_changed(10)) return discard();

  const double share = g_count <= 1 ? 90.0 : 90.0 / g_count;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    progress.begin_group(static_cast<int>(g), share);
    switch (write_group_section(sink, groups[g], progress)) {
      case SectionWrite::kOk:
        break;
      case SectionWrite::kWriteFailed:
        return write_failed(sink.error());
      case SectionWrite::kTooLarge:
        discard();
        show_message(2773);
        return 0;
      case SectionWrite::kNoMemory:
        discard();
        show_message(276);
        return 0;
      case SectionWrite::kStopped:
        return discard();
    }
  }
  if (!progress.set_if_changed(100)) return discard();
  if (!out.finish()) return write_failed(out.error());
  if (rest_written.valid()) {
    rest->memory.close(true);
    *written = rest_written;
    return 1;
  }
  // An undo snapshot only needs to outlive the program, not the system.
  if (!file.commit(!undo)) return write_failed(file.error());
  return 1;
}

}  // namespace

int save_model_with_meshes(int32_t* rec, const std::filesystem::path& path) {
  return save_model(rec, path, nullptr);
}

int save_model_with_meshes_behind(int32_t* rec, const std::filesystem::path& path,
                                  std::shared_future<bool>* written) {
  if (written) *written = {};
  return save_model(rec, path, written);
}

int32_t* read_model_file_aux(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  return load_model_with_meshes(path) ? work_buffer : nullptr;
}

int load_model_with_meshes(const std::filesystem::path& path, void (*before_meshes)()) {
  uint64_t size = 0;
  UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) {
    report_error_code(313);
    return 0;
  }
  if (size == 0) return fail_load(LoadFail::kBadFile);
  const bool undo = undo_read_mode != 0;
  Progress progress(undo);
  if (undo) {
    SetStatusText(GetLangText(kStatusReadingUndo).c_str());
    if (size > 1048576) progress.show_window(GetLangText(kTitleUndoData).c_str());
  }
  struct StatusClear {
    bool on;
    ~StatusClear() {
      if (on) SetStatusText("");
    }
  } status_clear{undo};

  // The bytes of the image and sections: the file itself, or its plain text.
  std::vector<unsigned char> plain;
  MappedFile mapped;
  std::unique_ptr<ByteSource> src;
  std::FILE* file = nullptr;
  struct FileCloser {
    std::FILE** f;
    ~FileCloser() {
      if (*f) std::fclose(*f);
    }
  } closer{&file};
  if (native_file_password.has_value()) {
    UnsealResult r = UnsealResult::kNotAuthentic;
    try {
      r = unseal_whole_file(fd.get(), size, plain);
    } catch (const std::bad_alloc&) {
      return fail_load(LoadFail::kNoMemory);
    }
    if (r != UnsealResult::kOk) {
      wipe_bytes(plain.data(), plain.size());
      if (r == UnsealResult::kUnreadable) {
        report_error_code(313);
        return 0;
      }
      show_message(3434);
      return 0;
    }
    src = std::make_unique<MemoryByteSource>(plain.data(), plain.size());
  } else if (undo && (mapped = MappedFile(fd.get(), size)).data()) {
    // The process's own snapshot, read where the system keeps its pages.
    src = std::make_unique<MemoryByteSource>(mapped.data(), mapped.size());
  } else {
    file = ::fdopen(fd.get(), "rb");
    if (!file) {
      report_error_code(313);
      return 0;
    }
    fd.release();
    src = std::make_unique<FileByteSource>(file, size);
  }
  struct Cleanse {
    std::vector<unsigned char>& p;
    ~Cleanse() { wipe_bytes(p.data(), p.size()); }
  } cleanse{plain};

  // The top record's header decides the path.
  int32_t head[kMaxHeaderWords] = {};
  if (!src->read(head, 16)) return fail_load(LoadFail::kBadFile);
  const int32_t hl = head[W_HEADLEN], dl = head[W_DATALEN];
  if (hl < 4 || hl > kMaxHeaderWords || dl < 0 || !image_is_native_order(head, 4))
    return load_through_native_reader(path);  // the other byte order, or no model at all
  const auto words = static_cast<uint64_t>(hl) + static_cast<uint64_t>(dl);
  if (words * 4 > src->remaining() + 16) return fail_load(LoadFail::kBadFile);
  if (!src->read(head + 4, static_cast<std::size_t>(hl - 4) * 4))
    return fail_load(LoadFail::kBadFile);
  if (rec_subtype(head) == ROOT && get_root_file_version(head) < kFirstMeshFileVersion)
    return load_through_native_reader(path);

  const auto n = static_cast<std::size_t>(words);
  if (!work_buffer || n >= work_buffer_capacity) {
    const auto want = static_cast<std::size_t>(std::ceil(1.2 * static_cast<double>(n)));
    // A fixed arena does not grow: the image must fit what it has.
    if (!grow_work_buffer(&work_buffer, &work_buffer_capacity, std::max(want, n + 1)) ||
        work_buffer_capacity <= n)
      return fail_load(LoadFail::kNoMemory);
  }
  std::memcpy(work_buffer, head, static_cast<std::size_t>(hl) * 4);
  if (!src->read(work_buffer + hl, (n - static_cast<std::size_t>(hl)) * 4))
    return fail_load(LoadFail::kBadFile);
  if (!model_tree_is_valid(work_buffer, n, true)) return fail_load(LoadFail::kBadFile);
  clear_mesh_context_handles(work_buffer);

  // Checked whole before the first mesh is made, the sections can only fail
  // for want of memory once before_meshes ran.
  std::unique_ptr<unsigned char[]> sections;
  if (before_meshes) {
    const auto n = static_cast<std::size_t>(src->remaining());
    // Bytes in memory already are checked where they lie.
    const unsigned char* rest = src->view(n);
    if (!rest) {
      try {
        sections = std::make_unique_for_overwrite<unsigned char[]>(n);
      } catch (const std::bad_alloc&) {
        return fail_load(LoadFail::kNoMemory);
      }
      if (!src->read(sections.get(), n)) return fail_load(LoadFail::kBadFile);
      rest = sections.get();
    }
    if (!exchange_sections_are_sound(rest, n)) return fail_load(LoadFail::kBadFile);
    src = std::make_unique<MemoryByteSource>(rest, n);
    before_meshes();
  }

  LoadedContexts made;
  made.set_image(work_buffer);
  progress.watch(src.get(), src->remaining() + src->consumed());
  if (!progress.read_step()) return 0;
  std::vector<TopoTriangle*> last_tris;  // of the last section read, while attached
  int32_t last_number = 0;
  while (src->remaining() > 0) {
    unsigned char buf[SECTION_HEADER_BYTES];
    if (!src->read(buf, sizeof buf)) return fail_load(LoadFail::kBadFile);
    const SectionHeader h = decode_section_header(buf);
    if (h.kind == SECTION_KIND_MESH) {
      SectionTriangles s;
      switch (exchange_read_section(*src, h, s, &progress)) {
        case SECTION_READ_OK:
          break;
        case SECTION_READ_BAD:
          return fail_load(LoadFail::kBadFile);
        case SECTION_READ_NO_MEMORY:
          return fail_load(LoadFail::kNoMemory);
        case SECTION_READ_STOPPED:
          return 0;
      }
      // The triangles in record order, for the set numbers that may follow.
      last_tris.clear();
      try {
        last_tris = s.tris;
      } catch (const std::bad_alloc&) {
        section_triangles_release(s);
        return fail_load(LoadFail::kNoMemory);
      }
      bool attached = false;
      const LoadFail f = load_section(s, h.number, work_buffer, made, &attached);
      section_triangles_release(s);
      if (f != LoadFail::kNone) return fail_load(f);
      last_number = h.number;
      if (!attached) last_tris.clear();
    } else if (h.kind == SECTION_KIND_SKIPPED && h.tag == kSetNumbersTag &&
               h.number == last_number && !last_tris.empty() &&
               static_cast<uint64_t>(h.length) ==
                   SECTION_HEADER_BYTES + 4 * static_cast<uint64_t>(last_tris.size())) {
      std::vector<int32_t> sets;
      try {
        sets.resize(last_tris.size());
      } catch (const std::bad_alloc&) {
        return fail_load(LoadFail::kNoMemory);
      }
      if (!src->read(sets.data(), 4 * sets.size())) return fail_load(LoadFail::kBadFile);
      for (std::size_t i = 0; i < sets.size(); ++i) toptri_set_set_id(last_tris[i], sets[i]);
      last_tris.clear();
    } else if (h.kind == SECTION_KIND_SKIPPED) {
      if (h.length < static_cast<int32_t>(SECTION_HEADER_BYTES) ||
          !src->skip(static_cast<uint64_t>(h.length) - SECTION_HEADER_BYTES))
        return fail_load(LoadFail::kBadFile);
    }
    if (!progress.read_step()) return 0;
  }
  if (!progress.set(100)) return 0;
  made.keep();
  return 1;
}

void mesh_model_file_set_kdf_iterations(uint32_t n) { sealed_file_set_kdf_iterations(n); }

void mesh_model_file_reset() {
  undo_write_mode = 0;
  undo_read_mode = 0;
  undo_write_behind_from = 100000;
  sealed_file_set_kdf_iterations(0);
}
