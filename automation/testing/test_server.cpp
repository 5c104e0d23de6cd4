// A small automation server for the tests of the layer: one class "kalivotest.Counter" with a
// property, a method with an optional argument, a by-reference argument, a record dictionary
// and a member that raises an automation error. Objects share a module-wide value, as the
// bridge's objects share their data layer.

#include <memory>

#include "automation/server.h"
#include "runtime/dictionary.h"

// The type library's LCID; a second build of this server registers it language-neutral (0),
// as the registration check of the installers looks it up.
#ifndef KALIVO_TEST_SERVER_LCID
#define KALIVO_TEST_SERVER_LCID 0x409
#endif

namespace {

using automation::InvokeKind;
using automation::MemberInfo;
using automation::ParamType;

std::int32_t g_shared = 1;

const automation::InterfaceInfo& CounterInterface() {
  static const automation::InterfaceInfo info{
      automation::GuidLiteral("{6B1F0E22-3C41-4D5A-9E77-0A1B2C3D4E5F}"),
      "_Counter",
      {
          {"Shared", 0x68030000, automation::kInvokePropertyGet, {}},
          {"Shared", 0x68030000, automation::kInvokePropertyPut, {{"v", ParamType::Long}}},
          {"Add",
           0x60030001,
           automation::kInvokeMethod,
           {{"a", ParamType::Long}, {"b", ParamType::Long, false, true}}},
          {"Twice", 0x60030002, automation::kInvokeMethod, {{"x", ParamType::Integer, true}}},
          {"Record", 0x60030003, automation::kInvokeMethod, {{"name", ParamType::String}}},
          {"Fail", 0x60030004, automation::kInvokeMethod, {{"n", ParamType::Long}}},
      }};
  return info;
}

class Counter final : public automation::DispatchBase {
 public:
  Counter() : DispatchBase(CounterInterface(), "KALIVOTEST.SO") {}

 private:
  runtime::Variant Call(const MemberInfo& member, std::vector<runtime::Variant>& args) override {
    switch (member.id) {
      case 0x68030000:
        if (member.kind == automation::kInvokePropertyPut) {
          if (args[0].ToLong() < 1) throw runtime::AppError(101, "Wert zu klein");
          g_shared = args[0].ToLong();
          return {};
        }
        return runtime::Variant(g_shared);
      case 0x60030001: return runtime::Variant(args[0].ToLong() + args[1].ToLong());
      case 0x60030002:
        args[0] = runtime::Variant(static_cast<std::int16_t>(args[0].ToInteger() * 2));
        return {};
      case 0x60030003: {
        if (args[0].ToString().empty()) return automation::Nothing();
        auto record = std::make_shared<runtime::Dictionary>();
        record->Add("name", args[0]);
        record->Add("count", runtime::Variant(g_shared));
        return runtime::Variant(std::shared_ptr<runtime::Object>(record));
      }
      case 0x60030004:
        throw runtime::AppError(args[0].ToLong(), "Testfehler " + args[0].ToString());
    }
    throw runtime::AppError(438);
  }
};

const automation::ServerInfo& Server() {
  static const automation::ServerInfo info{
      {automation::GuidLiteral("{6B1F0E20-3C41-4D5A-9E77-0A1B2C3D4E5F}"), "kalivotest", 1, 1,
       KALIVO_TEST_SERVER_LCID},
      {{automation::GuidLiteral("{6B1F0E21-3C41-4D5A-9E77-0A1B2C3D4E5F}"), "Counter",
        "kalivotest.Counter", &CounterInterface(),
        [] { return automation::MakeDispatch<Counter>(); }}},
  };
  return info;
}

}  // namespace

KALIVO_AUTOMATION_SERVER_EXPORTS(Server)
