#include <string>
#include <vector>

#include "cmd/korq/app.h"
#include "cmd/korq/modes.h"
#include "util/exit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  korq::App app;
  int status = korq::korqMain(args, app, korq::defaultModes());
  korq::exitProcess(status);
}
