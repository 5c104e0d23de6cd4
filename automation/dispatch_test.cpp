/*
 * Tests the dispatch layer end to end with a small server object, CalcObject, described by the
 * _Calc interface and reached through the client functions. The cases cover case-insensitive
 * names, optional and by-reference arguments, and property put and get. They also cover the client
 * error number for each failure, a Dictionary result crossing as a dispatch object, and the
 * module's live-object count.
 */
#include "automation/dispatch.h"

#include <gtest/gtest.h>

#include "automation/client.h"
#include "automation/dictionary_dispatch.h"
#include "runtime/dictionary.h"
#include "runtime/testing/error_of.h"

namespace automation {
namespace {

const InterfaceInfo& Calc() {
  // Sum's a is a 16-bit Integer and b an optional Long; Bump's x is by reference; Name has a get
  // and a put under DISPID 3.
  static const InterfaceInfo info{
      GuidLiteral("{11111111-2222-3333-4444-555555555555}"),
      "_Calc",
      {
          {"Sum",
           1,
           kInvokeMethod,
           {{"a", ParamType::Integer}, {"b", ParamType::Long, false, true}}},
          {"Bump", 2, kInvokeMethod, {{"x", ParamType::Long, true}, {"by", ParamType::Long}}},
          {"Name", 3, kInvokePropertyGet, {}},
          {"Name", 3, kInvokePropertyPut, {{"v", ParamType::String}}},
          {"Raise", 4, kInvokeMethod, {{"n", ParamType::Long}}},
          {"Record", 5, kInvokeMethod, {}},
      }};
  return info;
}

class CalcObject final : public DispatchBase {
 public:
  CalcObject() : DispatchBase(Calc(), "CALC.SO") {}
  std::string name = "start";

 private:
  runtime::Variant Call(const MemberInfo& m, std::vector<runtime::Variant>& args) override {
    switch (m.id) {
      case 1: return runtime::Variant(args[0].ToLong() + args[1].ToLong());
      case 2: args[0] = runtime::Variant(args[0].ToLong() + args[1].ToLong()); return {};
      case 3:
        if (m.kind == kInvokePropertyPut) {
          name = args[0].ToString();
          return {};
        }
        return runtime::Variant(name);
      case 4:
        // Raise throws the number it is given and names its own source only for 7, so both ways of
        // filling the source can be checked.
        throw runtime::AppError(args[0].ToLong(), "Kaputt", args[0].ToLong() == 7 ? "EIGEN" : "");
      case 5: {
        auto d = std::make_shared<runtime::Dictionary>();
        d->Add("patnum", runtime::Variant(std::int32_t{4711}));
        d->Add("patname", runtime::Variant("Müller"));
        // The Dictionary is returned unwrapped; DispatchBase::Invoke wraps it through
        // ToAutomation.
        return runtime::Variant(std::shared_ptr<runtime::Object>(d));
      }
    }
    throw runtime::AppError(438);
  }
};

using runtime::testing::ErrorOf;

TEST(Dispatch, CallsByNameIgnoringCaseWithOptionalAndByRefArguments) {
  Ref<IDispatch> calc = MakeDispatch<CalcObject>();
  // "2" becomes Integer 2 and 3.0 becomes Long 3, giving 5; with b missing it is 0, so 9 + 0 = 9.
  EXPECT_EQ(Call(*calc, "SUM", {runtime::Variant("2"), runtime::Variant(3.0)}).ToLong(), 5);
  EXPECT_EQ(Call(*calc, "sum", {runtime::Variant(std::int32_t{9})}).ToLong(), 9);  // b is 0

  std::vector<runtime::Variant> args{runtime::Variant(std::int32_t{10}),
                                     runtime::Variant(std::int32_t{5})};
  // x is by reference, so 10 + 5 = 15 comes back in args[0].
  Invoke(*calc, "Bump", kInvokeMethod, args);
  EXPECT_EQ(args[0], runtime::Variant(std::int32_t{15}));  // written back
  EXPECT_EQ(args[1], runtime::Variant(std::int32_t{5}));   // by value: untouched

  // The Long 42 is converted to the String parameter and reads back as "42".
  Put(*calc, "Name", runtime::Variant(std::int32_t{42}));
  EXPECT_EQ(Call(*calc, "Name"), runtime::Variant("42"));
}

TEST(Dispatch, FailuresReachTheClientAsTheNumbersItKnows) {
  Ref<IDispatch> calc = MakeDispatch<CalcObject>();
  struct Case {
    const char* what;
    std::function<void()> call;
    int number;
  } cases[] = {
      {"unknown member", [&] { Call(*calc, "Nope"); }, 438},
      {"too many arguments", [&] { Call(*calc, "Name", {runtime::Variant(1)}); }, 450},
      {"required argument missing", [&] { Call(*calc, "Sum"); }, 449},
      {"text for a number", [&] { Call(*calc, "Sum", {runtime::Variant("abc")}); }, 13},
      {"overflow of a 16-bit parameter", [&] { Call(*calc, "Sum", {runtime::Variant(40000.0)}); },
       6},
      {"automation error", [&] { Call(*calc, "Raise", {runtime::Variant(std::int32_t{11})}); }, 11},
  };
  // Name asked as method or get finds its get, which has no parameters, so one argument gives 450.
  // 40000 exceeds the 16-bit range of a, giving 6. Raise 11 goes out as 0x800A000B and comes back
  // as 11.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.number) << c.what;

  std::vector<runtime::Variant> args{runtime::Variant(std::int32_t{23})};
  DispId id = kDispIdUnknown;
  ASSERT_EQ(calc->GetIDsOfNames("raise", id), S_OK);
  ExcepInfo excep;
  EXPECT_EQ(calc->Invoke(id, kInvokeMethod, args, nullptr, &excep), DISP_E_EXCEPTION);
  // 23 is 0x17, so the scode is 0x800A0000 + 0x17.
  EXPECT_EQ(static_cast<std::uint32_t>(excep.scode), 0x800A0017u);
  EXPECT_EQ(excep.description, "Kaputt");
  EXPECT_EQ(excep.source, "CALC.SO");  // the object's source when the error names none

  try {
    Call(*calc, "Raise", {runtime::Variant(std::int32_t{7})});
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.source, "EIGEN");
  }
}

TEST(Dispatch, DictionaryCrossesAsDispatchObject) {
  Ref<IDispatch> calc = MakeDispatch<CalcObject>();
  const runtime::Variant record = Call(*calc, "Record");
  ASSERT_TRUE(record.IsObject());
  EXPECT_EQ(record.TypeName(), "Dictionary");
  IDispatch& dict = DispatchOf(record);
  EXPECT_EQ(Call(dict, "Count").ToLong(), 2);
  EXPECT_EQ(Call(dict, "Item", {runtime::Variant("patname")}), runtime::Variant("Müller"));
  EXPECT_EQ(Call(dict, "Exists", {runtime::Variant("patgeb")}).ToBoolean(), false);
  // Adding an existing key raises the Dictionary's 457, passed through as an automation error.
  EXPECT_EQ(ErrorOf([&] {
              Call(dict, "Add", {runtime::Variant("patnum"), runtime::Variant(1)});
            }),
            457);
  const auto keys = Call(dict, "Keys");
  const auto* array = dynamic_cast<const VariantArray*>(keys.ToObject().get());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->Items().size(), 2u);
  // The first key added, patnum, is expected at index 0.
  EXPECT_EQ(array->Items()[0], runtime::Variant("patnum"));
  EXPECT_EQ(ErrorOf([&] { DispatchOf(runtime::Variant(1)); }), 424);
  EXPECT_EQ(ErrorOf([&] { DispatchOf(Nothing()); }), 91);
}

TEST(Dispatch, LiveObjectsKeepTheModuleLoaded) {
  {
    Ref<IDispatch> calc = MakeDispatch<CalcObject>();
    // Two references to one object still count as one live object. Leaving the block releases both
    // and deletes it, so the module may unload.
    Ref<IDispatch> second = calc;
    EXPECT_EQ(ModuleCanUnload(), S_FALSE);
  }
  EXPECT_EQ(ModuleCanUnload(), S_OK);
  // A lock alone keeps the module loaded, with no object alive.
  LockModule(true);
  EXPECT_EQ(ModuleCanUnload(), S_FALSE);
  LockModule(false);
  EXPECT_EQ(ModuleCanUnload(), S_OK);
}

}  // namespace
}  // namespace automation
