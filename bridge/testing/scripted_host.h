#pragma once
// A transfer port whose host answers from a table, records every command and tracks the depth
// of the client mutex, so that tests see what was sent and that every section was released.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/data_layer.h"
#include "bridge/xswap_port.h"
#include "platform/code_page.h"
#include "platform/testing/temp_folder.h"
#include "runtime/testing/error_of.h"

namespace bridge::testing {

struct HostScript {
  std::map<std::string, std::string> replies;  // command -> reply ("" when missing)
  std::vector<std::string> sent;
  std::vector<int> begins;  // task numbers attached to
  int ends = 0;
  int depthAtEnd = 0;  // ownership count when EndXswapping came last
  int depth = 0;       // client mutex ownership count
  int abandonments = 0;      // next SetExcl calls that answer 0 but give ownership
  int unownedReleases = 0;   // RstExcl calls without ownership
  int beginResult = 0;
  int setExclResult = 1;
  int rstExclResult = 1;  // on success; releasing an unowned mutex always fails
  bool sendFails = false;
  bool receiveFails = false;
  int receiveCount = 0;  // overrides the count when negative
};

class ScriptedPort final : public XswapPort {
 public:
  explicit ScriptedPort(std::shared_ptr<HostScript> s) : s_(std::move(s)) {}

  std::int16_t BeginXswapping(std::int16_t task) override {
    s_->begins.push_back(task);
    return static_cast<std::int16_t>(s_->beginResult);
  }
  std::int16_t EndXswapping() override {
    ++s_->ends;
    s_->depthAtEnd = s_->depth;
    return 0;
  }
  std::int32_t SetExcl() override {
    if (s_->abandonments > 0) {
      --s_->abandonments;
      ++s_->depth;
      return 0;
    }
    if (!s_->setExclResult) return 0;
    ++s_->depth;
    return 1;
  }
  std::int32_t RstExcl() override {
    if (s_->depth == 0) {
      ++s_->unownedReleases;
      return 0;
    }
    --s_->depth;
    return s_->rstExclResult;
  }
  std::int16_t SendCmd(const char16_t* text, std::int32_t* count) override {
    if (s_->sendFails) return 0;
    EXPECT_GT(s_->depth, 0) << "command sent outside an exclusive section";
    EXPECT_EQ(text[*count - 1], u'\0') << "the count includes the NUL";
    last_ = platform::Utf16ToUtf8(std::u16string_view(text, static_cast<std::size_t>(*count - 1)));
    s_->sent.push_back(last_);
    return 1;
  }
  std::int16_t GetRstData(char16_t* buffer, std::int32_t* count) override {
    if (s_->receiveFails) return 0;
    const auto it = s_->replies.find(last_);
    const std::u16string reply = platform::Utf8ToUtf16(it == s_->replies.end() ? "" : it->second);
    std::copy(reply.begin(), reply.end(), buffer);
    *count = s_->receiveCount < 0 ? s_->receiveCount : static_cast<std::int32_t>(reply.size());
    return 1;
  }

 private:
  std::shared_ptr<HostScript> s_;
  std::string last_;
};

// A private registry folder for one test.
class RegistryFolder {
 public:
  RegistryFolder() : registry_(platform::RegistryFiles::InFolder(folder_.Path().string())) {}
  const platform::FileRegistry& Registry() const { return registry_; }

 private:
  platform::testing::TempFolder folder_{"bridge"};
  platform::FileRegistry registry_;
};

inline clsVlXswap MakeTransport(std::shared_ptr<HostScript> script, const RegistryFolder& reg) {
  return clsVlXswap(std::make_unique<ScriptedPort>(std::move(script)),
                    BridgeSettings(reg.Registry()));
}

inline constexpr const char* kKalivoKey = "Software\\VELMORA Duzazevozerevu\\Kalivo";

using runtime::testing::ErrorOf;

}  // namespace bridge::testing
