#include "core/operation_status.h"

#include "core/shell.h"

namespace {

constexpr int IDS_NOCLOSE = 40673;

int g_status = 0;
std::string g_text;

}  // namespace

void SetOperationError(const char* text) { g_text = text ? text : ""; }

std::string GetOperationError() {
  if (!g_text.empty()) return g_text;
  return GetLangText(IDS_NOCLOSE);
}

void ClearOperationError() { g_text.clear(); }

void SetOperationStatus(int status, const char* text) {
  g_status = status;
  SetOperationError(text);
}

int GetOperationStatus() { return g_status; }
