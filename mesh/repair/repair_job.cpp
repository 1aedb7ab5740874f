#include "mesh/repair/repair_job.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "mesh/repair/repair_options.h"

namespace {

RepairJobState g_job;

// Where the extension of the last path component starts (its last "."), or
// npos when it has none.
std::size_t extension_start(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot >= from ? dot : std::string::npos;
}

}  // namespace

RepairJobState& repair_job_state() { return g_job; }
void repair_job_state_reset() { g_job = RepairJobState{}; }

std::string decode_space_escapes(const std::string& source) {
  std::string out;
  out.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 3, "%20") == 0) {
      out += ' ';
      i += 2;
    } else {
      out += source[i];
    }
  }
  return out;
}

std::string job_working_name(const std::string& decoded, const char* ending) {
  const std::size_t dot = extension_start(decoded);
  return (dot == std::string::npos ? decoded : decoded.substr(0, dot)) + ending;
}

int meshmend_job_names() {
  RepairOptions& o = repair_options();
  if (!o.has('j')) return 1;
  struct Name {
    char letter;
    std::string* value;
    std::string* final_name;
    const char* ending;  // null: the decoded name is the working name
  };
  const Name names[] = {{'f', &o.input_name, &g_job.final_input, nullptr},
                        {'o', &o.output_name, &g_job.final_output, "-rpjob.stl"},
                        {'p', &o.error_tri_name, &g_job.final_error_tris, nullptr},
                        {'h', &o.gap_file, &g_job.final_gap_file, "-rpjob.vda"},
                        {'c', &o.error_file, &g_job.final_error_file, "-rpjob.vda"}};
  try {
    for (const Name& n : names) {
      if (!o.has(n.letter) || n.value->empty()) continue;
      const std::string decoded = decode_space_escapes(*n.value);
      *n.final_name = decoded;
      *n.value = n.ending ? job_working_name(decoded, n.ending) : decoded;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int job_start(int job_id) {
  g_job.process_id = static_cast<long>(getpid());
  g_job.state = 5;
  g_job.start_time = static_cast<long long>(std::time(nullptr));
  g_job.count = 0;
  g_job.job_id = job_id;
  // The batch control file is not part of this edition: no job can start.
  return 0;
}

// No job is ever active in this edition (no batch control file to write).
int job_progress(int /*percent*/) { return 0; }

int job_set_count(int count) {
  if (!g_job.active) return 0;
  g_job.count = count;
  return job_progress(0);
}

int job_end(int ended, double value, int /*with_report*/, int count) {
  if (!g_job.active) return 0;
  g_job.count = count;
  g_job.value = value;
  g_job.state = ended ? 3 : 4;
  return 0;
}

int meshmend_job_finish() {
  const RepairOptions& o = repair_options();
  if (!g_job.active || !o.has('j')) return 0;
  struct Out {
    std::FILE* stream;
    const std::string* working;
    const std::string* final_name;
  };
  const Out outs[] = {{o.out_stream, &o.output_name, &g_job.final_output},
                      {o.gap_stream, &o.gap_file, &g_job.final_gap_file},
                      {o.error_stream, &o.error_file, &g_job.final_error_file}};
  int ok = 1;
  for (const Out& out : outs) {
    if (!out.stream || out.working->empty() || out.final_name->empty()) continue;
    if (std::rename(out.working->c_str(), out.final_name->c_str()) != 0) ok = 0;
  }
  return ok;
}

// The report model is made only while a job is active, which needs the batch
// control file.
int report_begin() { return 0; }
int report_add_triangles(int /*kind*/, int /*mode*/, TriCell* /*list*/, int /*count*/,
                         const CoordTransform* /*tr*/) {
  return 0;
}
int report_add_polygons(const PolygonNode* /*list*/) { return 0; }
int report_write(const std::string& input_name) {
  if (!g_job.active) return 0;
  g_job.report_name = report_file_name(input_name);
  return 0;
}

std::string report_file_name(const std::string& input_name) {
  const std::size_t dot = extension_start(input_name);
  return (dot == std::string::npos ? input_name : input_name.substr(0, dot)) + "-report.rv";
}
