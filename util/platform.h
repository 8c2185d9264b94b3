#pragma once
#include <string>

namespace korq {

// The current user's home folder: HOME when set, else the passwd entry of the user.
// Returns false with *err set when neither gives one.
bool lookupHome(std::string* home, std::string* err);

// Reads a whole file. Fails with "open PATH: reason" or "read PATH: reason" (a folder
// fails on read, as the operating system reports it).
bool readWholeFile(const std::string& path, std::string* out, std::string* err);

}  // namespace korq
