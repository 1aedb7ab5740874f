#include "model/slice_target.h"

#include <cctype>

#include "core/shell.h"

namespace {

constexpr int IDS_SLICE_OTHER_NAME = 40033;

void cut_at_last(std::string& s, char c) {
  if (const std::size_t at = s.rfind(c); at != std::string::npos) s.resize(at);
}

bool equal_no_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "%1!s!" ... "%3!s!" replaced in one pass, so an insert is never read again.
std::string with_inserts(const std::string& text, const std::string (&inserts)[3]) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 1, "%") == 0 && i + 5 <= text.size() && text[i + 1] >= '1' && text[i + 1] <= '3' &&
        text.compare(i + 2, 3, "!s!") == 0) {
      out += inserts[text[i + 1] - '1'];
      i += 4;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string slice_model_stem(const std::string& model_name) {
  std::string s = model_name;
  cut_at_last(s, '.');
  cut_at_last(s, '(');
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string slice_file_stem(const std::string& slice_file, std::size_t length) {
  std::string s = slice_file;
  cut_at_last(s, '.');
  if (s.size() > length) s.resize(length);
  return s;
}

int confirm_slice_target(const std::string& slice_file, const std::string& model_name,
                         const std::string& folder) {
  const std::string model = slice_model_stem(model_name);
  if (equal_no_case(model, slice_file_stem(slice_file, model.size()))) return 1;
  const std::string inserts[3] = {model_name, slice_file, folder};
  const std::string text = with_inserts(
      GetLangTextOr(IDS_SLICE_OTHER_NAME,
                    "The slices of '%1!s!' will be stored in '%2!s!' in the folder\n'%3!s!'."),
      inserts);
  return MsgBoxOkCancel(text.c_str()) ? 1 : 0;
}
