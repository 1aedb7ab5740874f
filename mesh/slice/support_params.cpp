#include "mesh/slice/support_params.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "core/file_io.h"

SupportParams support_params;

namespace {

struct ParamDef {
  const char* keyword;
  int type;
};

constexpr int R = SUPP_PARAM_REAL;
constexpr int I = SUPP_PARAM_INTEGER;

constexpr ParamDef kParams[SUPP_PARAM_COUNT] = {
    {"supp_type", I},
    {"web_supp", I},
    {"edge_supp", I},
    {"line_supp", I},
    {"gusset_supp", I},
    {"point_supp", I},
    {"profile_supp", I},
    {"minangle", R},
    {"minarea", R},
    {"supp_dire", I},
    {"bottom", R},
    {"scan_thickness", R},
    {"noise", R},
    {"modify_val", R},
    {"supported_edge_offset", R},
    {"non_supp_edge_offset", R},
    {"dash_overlap", R},
    {"web_thickness", R},
    {"web_x_spacing", R},
    {"web_y_spacing", R},
    {"web_rotate", R},
    {"web_penetrate_up", R},
    {"web_penetrate_down", R},
    {"web_dash_dist_up", R},
    {"web_dash_bottom_up", R},
    {"web_dash_top_up", R},
    {"web_dash_depth_up", R},
    {"web_dash_dist_down", R},
    {"web_dash_bottom_down", R},
    {"web_dash_top_down", R},
    {"web_dash_depth_down", R},
    {"edge_thickness", R},
    {"edge_spacing", R},
    {"edge_up_length", R},
    {"edge_down_length", R},
    {"edge_penetrate_up", R},
    {"edge_penetrate_down", R},
    {"edge_dash_dist_up", R},
    {"edge_dash_bottom_up", R},
    {"edge_dash_top_up", R},
    {"edge_dash_depth_up", R},
    {"edge_dash_dist_down", R},
    {"edge_dash_bottom_down", R},
    {"edge_dash_top_down", R},
    {"edge_dash_depth_down", R},
    {"line_thickness", R},
    {"line_spacing", R},
    {"line_up_length", R},
    {"line_down_length", R},
    {"line_penetrate_up", R},
    {"line_penetrate_down", R},
    {"line_dash_dist_up", R},
    {"line_dash_bottom_up", R},
    {"line_dash_top_up", R},
    {"line_dash_depth_up", R},
    {"line_dash_dist_down", R},
    {"line_dash_bottom_down", R},
    {"line_dash_top_down", R},
    {"line_dash_depth_down", R},
    {"line_max_width", R},
    {"gusset_thickness", R},
    {"gusset_spacing", R},
    {"gusset_min_angle", R},
    {"gusset_max_angle", R},
    {"gusset_penetrate_up", R},
    {"gusset_penetrate_side", R},
    {"gusset_max_len", R},
    {"gusset_max_heigth", R},
    {"gusset_vert_offset", R},
    {"gusset_up_angle", R},
    {"gusset_down_angle", R},
    {"gusset_profile_depth", R},
    {"point_thickness", R},
    {"point_area", R},
    {"point_plates", I},
    {"point_up_length", R},
    {"point_down_length", R},
    {"point_penetrate_up", R},
    {"point_penetrate_down", R},
    {"profile_thickness", R},
    {"profile_spacing", R},
    {"profile_penetrate_up", R},
    {"profile_penetrate_down", R},
    {"profile_dash_dist_up", R},
    {"profile_dash_bottom_up", R},
    {"profile_dash_top_up", R},
    {"profile_dash_depth_up", R},
    {"profile_dash_dist_down", R},
    {"profile_dash_bottom_down", R},
    {"profile_dash_top_down", R},
    {"profile_dash_depth_down", R},
    {"web_profile", I},
    {"edge_profile", I},
    {"line_profile", I},
    {"gusset_profile", I},
    {"point_profile", I},
    {"web_dash_up", I},
    {"edge_dash_up", I},
    {"line_dash_up", I},
    {"profile_dash_up", I},
    {"web_dash_down", I},
    {"edge_dash_down", I},
    {"line_dash_down", I},
    {"profile_dash_down", I},
    {"support_self_support_angle", R},
    {"vertical_wall_offset", R},
    {"supported_edge_self_support", R},
    {"non_supported_edge_self_support", R},
    {"gusset_wall_offset", R},
    {"gusset_top_offset", R},
    {"gusset_flexi", I},
    {"output_type", I},
    {"soft_support", I},
    {"soft_up_thickness", R},
    {"soft_down_thickness", R},
    {"soft_penetrate", R},
    {"solid_supp", I},
    {"solid_z_offs", R},
    {"edge_down_height", R},
    {"line_down_height", R},
    {"point_down_height", R},
    {"chain_enforcement", I},
    {"chain_enforcement_sep", R},
    {"chain_enforcement_dist", R},
    {"point_enforcement", I},
    {"point_enforcement_sep", R},
    {"point_enforcement_dist", R},
};

bool valid_index(int index) { return index >= 0 && index < SUPP_PARAM_COUNT; }

// The C locale's white space.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whitespace-separated tokens of a stream; the unread rest of a token can be
// put back to be the next one.
class TokenReader {
 public:
  explicit TokenReader(std::FILE* f) : f_(f) {}

  // The next token; false at the end of the file or on a read error.
  bool next(std::string* out) {
    if (!pending_.empty()) {
      out->swap(pending_);
      pending_.clear();
      return true;
    }
    out->clear();
    int c = std::getc(f_);
    while (c != EOF && is_blank(c)) c = std::getc(f_);
    while (c != EOF && !is_blank(c)) {
      out->push_back(static_cast<char>(c));
      c = std::getc(f_);
    }
    return !out->empty();
  }
  void put_back(std::string_view rest) { pending_.assign(rest); }
  bool failed() const { return std::ferror(f_) != 0; }

 private:
  std::FILE* f_;
  std::string pending_;
};

// The number at the start of text, as a scanf conversion would take it (an
// optional sign, then a decimal integer or real number); the length used, 0
// when the text does not begin with one.
template <class T>
std::size_t parse_number(std::string_view text, T* value) {
  std::size_t skip = 0;
  if (!text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-')) skip = 1;
  const char* first = text.data() + skip;
  const char* last = text.data() + text.size();
  std::from_chars_result r{};
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(first, last, *value, std::chars_format::general);
  else
    r = std::from_chars(first, last, *value, 10);
  if (r.ec != std::errc{}) return 0;
  return static_cast<std::size_t>(r.ptr - text.data());
}

// value right-aligned in six characters.
void append_padded(std::string* out, const char* first, const char* last) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n < 6) out->append(6 - n, ' ');
  out->append(first, n);
}

}  // namespace

const char* supp_param_keyword(int index) { return valid_index(index) ? kParams[index].keyword : nullptr; }

int supp_param_type(int index) { return valid_index(index) ? kParams[index].type : -1; }

int supp_param_access(int direction, int index, float* real, int32_t* integer, int* type,
                      SupportParams* rec) {
  if (!valid_index(index) || !rec || (direction != 0 && direction != 1)) return 0;
  const int kind = kParams[index].type;
  if (type) *type = kind;
  if (kind == SUPP_PARAM_REAL) {
    if (!real) return 0;
    if (direction == 0)
      rec->real[index] = static_cast<double>(*real);
    else
      *real = static_cast<float>(rec->real[index]);
  } else {
    if (!integer) return 0;
    if (direction == 0)
      rec->integer[index] = *integer;
    else
      *integer = rec->integer[index];
  }
  return 1;
}

int supp_param_lookup(int* index, const std::string& token) {
  if (!token.empty() && token[0] == '#') {
    *index = -1;
    return 1;
  }
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) {
    if (token == kParams[i].keyword) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

void supp_params_clear(SupportParams* rec) { *rec = SupportParams{}; }

int supp_params_read(std::FILE* f, SupportParams* rec, int* err, std::string* token) {
  supp_params_clear(rec);
  try {
    TokenReader in(f);
    std::string tok, value;
    while (in.next(&tok)) {
      if (token) *token = tok;
      int index = -1;
      if (!supp_param_lookup(&index, tok)) {
        std::fprintf(stderr, "propgen(0): unknown support parameter: %s\n", tok.c_str());
        continue;
      }
      if (index < 0) continue;  // a comment word
      if (!in.next(&value)) break;
      // A value that is no number leaves the parameter as it was and is
      // read again as a keyword; what follows a number is the next token.
      std::size_t used = 0;
      if (kParams[index].type == SUPP_PARAM_REAL) {
        float x = 0.0f;
        used = parse_number(value, &x);
        if (used > 0) supp_param_access(0, index, &x, nullptr, nullptr, rec);
      } else {
        int32_t x = 0;
        used = parse_number(value, &x);
        if (used > 0) supp_param_access(0, index, nullptr, &x, nullptr, rec);
      }
      if (used < value.size()) in.put_back(std::string_view(value).substr(used));
    }
    if (in.failed()) {
      if (err) *err = SUPP_ERR_READ;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = SUPP_ERR_MEMORY;
    return 0;
  }
  return 1;
}

std::string supp_param_line(int index, const SupportParams* rec) {
  std::string line;
  if (!valid_index(index) || !rec) return line;
  line.append(kParams[index].keyword);
  line.push_back(' ');
  char buf[64];
  std::to_chars_result r{};
  if (kParams[index].type == SUPP_PARAM_REAL) {
    const auto x = static_cast<float>(rec->real[index]);
    r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::fixed, 6);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, rec->integer[index]);
  }
  append_padded(&line, buf, r.ptr);
  line.push_back('\n');
  return line;
}

int supp_param_write(int index, std::FILE* f, const SupportParams* rec) {
  const std::string line = supp_param_line(index, rec);
  return !line.empty() && std::fwrite(line.data(), 1, line.size(), f) == line.size() ? 1 : 0;
}

int supp_params_write(std::FILE* f, const SupportParams* rec, int* err) {
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) {
    if (!supp_param_write(i, f, rec)) {
      if (err) *err = SUPP_ERR_WRITE;
      return 0;
    }
  }
  return 1;
}

int supp_params_save(const SupportParams* rec, const std::filesystem::path& path) {
  std::string text;
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) text += supp_param_line(i, rec);
  ReplacementFile file(path);
  if (!file.is_open() || !file.write(text.data(), text.size())) return 0;
  return file.commit() ? 1 : 0;
}

int supp_params_load(SupportParams* rec, const std::filesystem::path& path) {
  std::FILE* f = open_regular_stream(path, nullptr);
  if (!f) return 0;
  int err = 0;
  const int ok = supp_params_read(f, rec, &err, nullptr);
  std::fclose(f);
  return ok;
}
