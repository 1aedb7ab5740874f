#!/usr/bin/env bash
# Prints, last and short, why the tests of the last CTest run failed: each
# failed test's first failure messages from CTest's log, so that the end of
# a long run's output says it.
set -euo pipefail
log=${1:-build-test/Testing/Temporary/LastTest.log}
[ -f "$log" ] || exit 0
awk '
  function flush() {
    if (name != "" && failed) {
      print "== " name
      shown = 0
      for (i = 1; i <= n && shown < 24; ++i) {
        if (line[i] ~ /(: Failure$|Sanitizer|Tracer caught|runtime error|Google Test trace|Timeout|Exception)/) {
          for (j = i; j <= n && j < i + 6 && shown < 24; ++j) { print "  " substr(line[j], 1, 200); ++shown }
          i = j - 1
        }
      }
      if (shown == 0) for (i = (n > 8 ? n - 7 : 1); i <= n; ++i) print "  " substr(line[i], 1, 200)
    }
    name = ""; failed = 0; n = 0; out = 0
  }
  /^[0-9]+\/[0-9]+ Test: / { flush(); name = $3; next }
  /^Output:$/ { out = 1; next }
  /^<end of output>$/ { out = 0; next }
  out && !/^-+$/ { line[++n] = $0; next }
  /^Test Failed\./ { failed = 1 }
  /end time:/ { flush() }
  END { flush() }
' "$log" | head -n 60
