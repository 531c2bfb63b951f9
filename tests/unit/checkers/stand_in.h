#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace tarnwick::testing {

// An executable shell script at `rel` standing in for a checker's program: it passes the lookup's
// probe ("--version" or "-version"), writes its arguments one per line to `<rel>.args`, then runs
// `body`. Returns its absolute path, for a table's `bin`.
inline std::string stand_in(const TempDir& dir, std::string_view rel, std::string_view body) {
  std::string script = "#!/bin/sh\ncase \"$1\" in --version|-version) exit 0;; esac\n";
  script += "printf '%s\\n' \"$@\" >> \"$0.args\"\n";
  script += body;
  dir.write(rel, script);
  std::string path = dir.file(rel);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A checker table naming `program` as its `bin`.
inline std::string bin_table(const std::string& program, std::string_view more = "") {
  return "{\"bin\": \"" + program + "\"" + std::string(more) + "}";
}

}  // namespace tarnwick::testing
