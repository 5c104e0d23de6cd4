// The bridge's data layer on any host replies: the replies (separated by NUL bytes, one byte
// per UTF-16 unit as the transfer library converts the OEM text) answer the commands in turn,
// first the name search, then the field requests of a patient record. Every reply gives hits,
// a record, or the bridge's error; nothing else escapes.
#include <algorithm>
#include <filesystem>

#include "bridge/data_layer.h"
#include "bridge/xswap_port.h"
#include "fuzz/fuzz_support.h"
#include "platform/registry.h"
#include "runtime/app_error.h"

namespace {

namespace fs = std::filesystem;

class ReplyPort final : public bridge::XswapPort {
 public:
  explicit ReplyPort(std::vector<std::string> replies) : replies_(std::move(replies)) {}
  std::int16_t BeginXswapping(std::int16_t) override { return 0; }
  std::int16_t EndXswapping() override { return 0; }
  std::int32_t SetExcl() override { return 1; }
  std::int32_t RstExcl() override { return 1; }
  std::int16_t SendCmd(const char16_t*, std::int32_t*) override { return 1; }
  std::int16_t GetRstData(char16_t* buffer, std::int32_t* count) override {
    const std::string reply =
        replies_.empty() ? std::string() : replies_[next_++ % replies_.size()];
    const std::size_t n = std::min<std::size_t>(reply.size(), 61440);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(reply[i]);
    *count = static_cast<std::int32_t>(n);
    return 1;
  }

 private:
  std::vector<std::string> replies_;
  std::size_t next_ = 0;
};

const platform::FileRegistry& Registry() {
  static const std::string folder = [] {
    const fs::path dir =
        fs::temp_directory_path() / ("kalivo_fuzz_bridge_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("kalivo_fuzz_bridge_" + std::to_string(getpid())),
                     ec);
    });
    return dir.string();
  }();
  static const platform::FileRegistry registry(platform::RegistryFiles::InFolder(folder));
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bridge::clsVlPrivat layer(bridge::clsVlXswap(
      std::make_unique<ReplyPort>(fuzz::Split(fuzz::Bytes(data, size), '\0', 64)),
      bridge::BridgeSettings(Registry())));
  try {
    layer.setSrvTaskNr(5);
    for (auto hit = layer.GetPatientFirst("Muster", "Max"); hit; hit = layer.GetPatientNext()) {}
    layer.GetPatientData(4711, 2);
  } catch (const runtime::AppError&) {}
  return 0;
}
