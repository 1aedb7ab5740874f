#include <algorithm>
#include <cstdio>

#include "VDA/ktxt.h"
#include "util/parse_number.h"

const char* vda_status_text(int status) {
  switch (status) {
    case VDA_STATUS_SUCCESS: return "success";
    case VDA_STATUS_NO_MEMORY: return "memory allocation failed";
    case VDA_STATUS_DUPLICATE: return "duplicate symbol";
    case VDA_STATUS_ILLEGAL_SYMBOL: return "illegal symbol";
    case VDA_STATUS_ILLEGAL_ARGUMENT: return "illegal argument; programming error";
    default: return "unknown error code";
  }
}

std::size_t vda_name_hash(std::string_view name, std::size_t buckets) {
  std::size_t sum = 0;
  for (const char c : name) sum += static_cast<unsigned char>(c);
  return buckets ? sum % buckets : 0;
}

std::size_t vda_name_hash_spread(std::string_view name, std::size_t buckets) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return buckets ? static_cast<std::size_t>(h % buckets) : 0;
}

namespace {

// A name of digits stands for its number ("007" is "7"); false when that
// number is refused.
bool table_name(std::string_view name, std::string* out) {
  if (name.empty() || name[0] < '0' || name[0] > '9') {
    out->assign(name);
    return true;
  }
  int32_t v = 0;
  if (!parse_int(name, &v) || v > 99999999) return false;
  char buf[kVdaTokenTextMax];
  std::snprintf(buf, sizeof buf, "%d", v);
  *out = buf;
  return true;
}

}  // namespace

VdaNameTable::VdaNameTable(std::size_t buckets, VdaNameHash hash)
    : buckets_(std::max<std::size_t>(buckets, 1)), hash_(hash ? hash : vda_name_hash) {}

std::size_t VdaNameTable::bucket_of(std::string_view name) const {
  return hash_(name, buckets_.size()) % buckets_.size();
}

int VdaNameTable::insert(VdaElement* element) {
  if (!element || element->name.empty()) return VDA_STATUS_ILLEGAL_ARGUMENT;
  std::string name;
  if (!table_name(element->name, &name)) return VDA_STATUS_ILLEGAL_SYMBOL;
  auto& bucket = buckets_[bucket_of(name)];
  const auto at = std::lower_bound(
      bucket.begin(), bucket.end(), name,
      [](const std::unique_ptr<VdaNameEntry>& e, const std::string& n) { return e->name < n; });
  if (at != bucket.end() && (*at)->name == name) return VDA_STATUS_DUPLICATE;
  auto entry = std::make_unique<VdaNameEntry>();
  entry->name = std::move(name);
  entry->element = element;
  element->entry = entry.get();
  bucket.insert(at, std::move(entry));
  ++count_;
  return VDA_STATUS_SUCCESS;
}

VdaNameEntry* VdaNameTable::find(std::string_view raw) const {
  std::string name;
  if (!table_name(raw, &name)) return nullptr;
  const auto& bucket = buckets_[bucket_of(name)];
  const auto at = std::lower_bound(
      bucket.begin(), bucket.end(), name,
      [](const std::unique_ptr<VdaNameEntry>& e, const std::string& n) { return e->name < n; });
  if (at != bucket.end() && (*at)->name == name) return at->get();
  return nullptr;
}

VdaNameEntry* VdaNameTable::find_token(const VdaToken& token) const {
  std::string text;
  if (!vda_token_text(token, &text)) return nullptr;
  return find(text);
}
