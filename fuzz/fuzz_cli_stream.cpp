// libFuzzer target: arbitrary bytes to the CLI slice reader.
//
// Each input is read four times: as a whole file into slice record trees (its
// header says ASCII or binary); as a whole file through the stream alone, with
// unit scaling off and a callback for LABEL and USERDATA; and as the body
// behind a fixed binary header and behind a fixed ASCII header, so that both
// body encodings see every input. Everything read is released again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/record_buffer.h"
#include "fuzz/fuzz_util.h"
#include "mesh/slice/cli_stream.h"
#include "triangulate/slice_records.h"

namespace {

fuzz::MemoryFile g_file;
std::string g_bytes;

const char kBinaryHeader[] = "$$HEADERSTART\n$$BINARY\n$$UNITS/0.01\n$$HEADEREND";
const char kAsciiHeader[] = "$$HEADERSTART\n$$ASCII\n$$UNITS/0.01\n$$HEADEREND\n$$GEOMETRYSTART\n";

// Touches what the callback gets, so that a bad record shows.
void look_at(void* user, int code, const void* record) {
  auto* sum = static_cast<std::size_t*>(user);
  if (code == CLI_LABEL) {
    const auto* l = static_cast<const CliLabel*>(record);
    for (const char* c = l->text; *c; ++c) *sum += static_cast<unsigned char>(*c);
  } else if (code == CLI_USERDATA) {
    const auto* u = static_cast<const CliUserData*>(record);
    for (const char* c = u->id; *c; ++c) *sum += static_cast<unsigned char>(*c);
    for (std::size_t i = 0; i < u->length; ++i) *sum += u->data[i];
  }
}

std::FILE* open_input(const uint8_t* data, std::size_t size) {
  if (!g_file.fill(data, size)) return nullptr;
  return std::fopen(g_file.path().c_str(), "rb");
}

void read_records(const uint8_t* data, std::size_t size) {
  std::FILE* f = open_input(data, size);
  if (!f) return;
  RecordBuffer contours, hatches;
  read_slice_file_records(f, &contours, &hatches);
  free_record_buffer(&contours);
  free_record_buffer(&hatches);
  std::fclose(f);
}

void read_stream(const uint8_t* data, std::size_t size) {
  std::FILE* f = open_input(data, size);
  if (!f) return;
  CliStream* s = cli_stream_new();
  const int mode = CLI_MODE_READ;
  const CliCallback cb = look_at;
  std::size_t sum = 0;
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &mode);
  cli_stream_set(s, CLI_OPT_UNIT_SCALING, nullptr);
  cli_stream_set(s, CLI_OPT_CALLBACK, &cb);
  cli_stream_set(s, CLI_OPT_USER, &sum);
  CliEntity e{};
  for (;;) {
    cli_entity_clear(&e);
    if (cli_stream_read_next(s, &e) == 0) break;
    for (std::int64_t i = 0; i < 2 * e.count; ++i) sum += e.points[i] > 0 ? 1 : 0;
  }
  cli_stream_error_text(s);
  cli_entity_free(&e);
  cli_stream_close(s);
  std::fclose(f);
}

void read_behind(const char* header, const uint8_t* data, std::size_t size) {
  g_bytes.assign(header);
  g_bytes.append(reinterpret_cast<const char*>(data), size);
  read_records(reinterpret_cast<const uint8_t*>(g_bytes.data()), g_bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::install_quiet_shell();
  return g_file.create("cli_stream") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  read_records(data, size);
  read_stream(data, size);
  read_behind(kBinaryHeader, data, size);
  read_behind(kAsciiHeader, data, size);
  return 0;
}
