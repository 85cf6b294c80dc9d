// The --json stream: one object per line, written and flushed at once so that a reader sees
// each event when it happens.
#include <nlohmann/json.hpp>

#include "flash/cli/run_output.h"

namespace flash::cli {
namespace {

// Each RunOutput event becomes one JSON object whose first key is "event"; ordered_json keeps the
// keys in the order they are inserted.
class JsonOutput final : public RunOutput {
 public:
  explicit JsonOutput(std::FILE* out) : out_(out) {}

  void Start(const StartInfo& info) override {
    // clock, port, hex and file are left out when empty, so a checksum run, which has no port, has
    // no "port" key.
    nlohmann::ordered_json j{{"event", "start"}, {"command", info.command}, {"chip", info.chip}};
    if (!info.clock.empty()) j["clock"] = info.clock;
    if (!info.port.empty()) j["port"] = info.port;
    if (!info.hexFile.empty()) j["hex"] = info.hexFile;
    if (!info.readFile.empty()) j["file"] = info.readFile;
    Write(j);
  }
  void Step(int id, const std::string& text) override {
    Write({{"event", "step"}, {"number", id}, {"text", text}});
  }
  void Progress(int done, int total, bool blocks) override {
    Write({{"event", "progress"}, {"done", done}, {"total", total}, {"unit", blocks ? "block" : "step"}});
  }
  void Message(int id, const char* severity, const std::string& text) override {
    Write({{"event", "message"}, {"number", id}, {"severity", severity}, {"text", text}});
  }
  void Question(const char* kind, const std::string& text, bool answer, const std::string& how) override {
    Write({{"event", "question"}, {"kind", kind}, {"text", text}, {"answer", answer}, {"by", how}});
  }
  void Note(const std::string& text) override { Write({{"event", "note"}, {"text", text}}); }
  void Result(const ResultInfo& info) override {
    // result and exit_code are both looked up from the result kind; number is 0 when no message
    // decided the result.
    nlohmann::ordered_json j{{"event", "result"},
                     {"result", ResultName(info.kind)},
                     {"exit_code", ExitCode(info.kind)},
                     {"number", info.message}};
    if (info.checksum) j["checksum"] = *info.checksum;
    Write(j);
  }

 private:
  void Write(const nlohmann::ordered_json& j) {
    // Texts that are not valid UTF-8 (a file name) are written with replacement characters.
    const std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
  }
  std::FILE* out_;
};

}  // namespace

std::unique_ptr<RunOutput> MakeJsonOutput(std::FILE* out) { return std::make_unique<JsonOutput>(out); }

}  // namespace flash::cli
