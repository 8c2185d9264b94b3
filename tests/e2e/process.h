#pragma once
#include <map>
#include <string>
#include <vector>

namespace korq::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128+signal
  std::string out, err;
};

// Runs program with args, the given environment additions, working folder and standard input;
// waits for it and collects both output streams.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& cwd,
                         const std::string& input = "");

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
// Writes text as the whole file, with mode 0600.
void writeFile(const std::string& path, const std::string& text);

}  // namespace korq::testing
