// Measures reading a large reply and writing it indented.
//
//   json_measure            generate a reply of 1M rows of four cells (about 50 MB) in memory
//   json_measure FILE       read FILE instead
//   json_measure -o FILE    only write the generated reply to FILE (to compare other tools)
//
// Prints the body size, the time to read, the time to write indented to /dev/null, and the
// peak resident memory of the whole process.
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "lib/json/document.h"
#include "lib/json/writer.h"

namespace {

std::string generate(int rows) {
  std::string body;
  body.reserve(static_cast<std::size_t>(rows) * 64 + 256);
  body += R"({"content": [{"series": [{"name": "cpu", "tags": {"host": "web1", "zone": "b"}, )"
          R"("columns": ["time", "usage", "host", "ok"], "values": [)";
  for (int i = 0; i < rows; ++i) {
    if (i) body += ", ";
    body += fmt::format(R"([{}, {}.{:06}, "web-{:05}", {}])", 1700000000000LL + i * 1000LL,
                        i % 1000, (i * 7919LL) % 1000000, i % 100000,
                        i % 3 == 0 ? "true" : (i % 3 == 1 ? "false" : "null"));
  }
  body += R"(]}], "cost": "12ms"}]})";
  return body;
}

bool readFile(const char* path, std::string* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  out->resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  bool ok = size >= 0 && std::fread(out->data(), 1, out->size(), f) == out->size();
  std::fclose(f);
  return ok;
}

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string body, err;
  if (argc == 3 && std::string(argv[1]) == "-o") {
    body = generate(1'000'000);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(body.data(), 1, body.size(), f) != body.size() || std::fclose(f)) {
      fmt::print(stderr, "cannot write {}\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 2) {
    if (!readFile(argv[1], &body)) {
      fmt::print(stderr, "cannot read {}\n", argv[1]);
      return 1;
    }
  } else {
    body = generate(1'000'000);
  }
  std::size_t size = body.size();
  long before = peakKiB();

  auto start = std::chrono::steady_clock::now();
  korq::json::Document doc;
  if (auto parsed = doc.parse(std::move(body), korq::json::Mode::firstValue); !parsed) {
    fmt::print(stderr, "read: {}\n", parsed.error());
    return 1;
  }
  double readSeconds = secondsSince(start);

  std::FILE* sink = std::fopen("/dev/null", "wb");
  std::size_t written = 0;
  std::string buffer;
  start = std::chrono::steady_clock::now();
  korq::json::Writer w(&buffer, korq::json::Layout::indented, [&](std::string_view chunk) {
    std::fwrite(chunk.data(), 1, chunk.size(), sink);
    written += chunk.size();
  });
  w.cell(doc.root());
  w.finish();
  double writeSeconds = secondsSince(start);
  std::fclose(sink);

  long peak = peakKiB();
  fmt::print("body {:.1f} MB, indented output {:.1f} MB\n", size / 1e6, written / 1e6);
  fmt::print("read {:.3f} s, write indented {:.3f} s, total {:.3f} s\n", readSeconds, writeSeconds,
             readSeconds + writeSeconds);
  fmt::print("peak RSS {:.1f} MB (before reading {:.1f} MB), {:.2f}x the body\n", peak / 1024.0,
             before / 1024.0, peak * 1024.0 / static_cast<double>(size));
  return 0;
}
