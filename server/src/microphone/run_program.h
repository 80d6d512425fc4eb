#pragma once
// Runs a program with an argument list (no shell) and collects what it prints: the only way the
// server starts another program. Nothing from a request becomes an argument.
#include <optional>
#include <string>
#include <vector>

namespace nuvora {

struct ProgramResult {
  int exit_code = -1;
  std::string output;  // standard output; standard error is discarded
};

// Empty when the program cannot be started (not installed).
std::optional<ProgramResult> run_program(const std::vector<std::string>& argv);

}  // namespace nuvora
