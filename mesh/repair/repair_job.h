// Batch job mode of the verify/repair tool (option -j): name rewriting, job
// status and the report model.
//
// With -j the names of -f, -o, -p, -h and -c are decoded ("%20" becomes a
// blank) and the output names move to working "-rpjob" names; the final names
// are kept here until meshmend_job_finish renames the files. The status and
// report operations act only while a job is active; job_start makes one only
// when the batch control file can be opened, which this edition has not yet:
// no job is ever active and those operations answer 0.
#pragma once

#include <string>

#include "mesh/polygon.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"

// Program-wide state of the job mode.
struct RepairJobState {
  bool active = false;
  int job_id = 0;
  long process_id = 0;
  long long start_time = 0;
  int state = 0;          // 5 running, 3 ended, 4 ended with an error
  int count = 0;
  double value = 0.0;
  std::string report_name;
  // Final names of -f, -o, -p, -h and -c (the options hold the working names).
  std::string final_input, final_output, final_error_tris, final_gap_file, final_error_file;
};
RepairJobState& repair_job_state();
// Tests: back to the start (no job, no names).
void repair_job_state_reset();

// The -j name rewriting over repair_options(); 0 when memory runs out.
int meshmend_job_names();
// A copy of source with every "%20" replaced by a blank.
std::string decode_space_escapes(const std::string& source);
// The working name of an output: the decoded name cut at the last "." of its
// last path component, followed by ending ("-rpjob.stl", "-rpjob.vda").
std::string job_working_name(const std::string& decoded, const char* ending);

int job_start(int job_id);
int job_progress(int percent);
int job_set_count(int count);
int job_end(int ended, double value, int with_report, int count);
// Renames the working output names to the final names (-o, -h, -c) while a job
// is active.
int meshmend_job_finish();

// The report model (only while a job is active).
int report_begin();
int report_add_triangles(int kind, int mode, TriCell* list, int count, const CoordTransform* tr);
int report_add_polygons(const PolygonNode* list);
int report_write(const std::string& input_name);
// input_name without its extension (of the last path component) + "-report.rv".
std::string report_file_name(const std::string& input_name);
