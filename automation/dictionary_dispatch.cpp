/*
 * Exposes a shared runtime::Dictionary through the dispatch machinery: DictionaryInterface
 * describes its members and DISPIDs, and DictionaryDispatch::Call maps each DISPID and kind onto
 * the Dictionary's own methods. DispatchBase has already checked the argument count and converted
 * the arguments before Call runs. Errors thrown by the Dictionary reach the client as automation
 * errors whose source defaults to "Scripting.Dictionary".
 */
#include "automation/dictionary_dispatch.h"

namespace automation {
namespace {

enum : DispId {
  // Item takes the default-member DISPID; its get and put share that id, and InterfaceInfo::Find
  // tells them apart by kind.
  kItem = kDispIdValue,
  kAdd = 1,
  kCount = 2,
  kExists = 3,
  kItems = 4,
  kRemove = 5,
  kRemoveAll = 6,
  kKeys = 7,
  kCompareMode = 9,
};

// Keys are declared String, so ConvertArgument turns every key into text before Call; the number 1
// and the text "1" therefore name the same entry.
const ParamInfo kKey{"Key", ParamType::String};
const ParamInfo kValue{"Item", ParamType::Variant};

std::shared_ptr<runtime::Object> ArrayOf(std::vector<runtime::Variant> items) {
  return std::make_shared<VariantArray>(std::move(items));
}

}  // namespace

const InterfaceInfo& DictionaryInterface() {
  static const InterfaceInfo info{
      GuidLiteral("{42C642C1-97E1-11CF-978F-00A02463E06F}"),
      "IDictionary",
      {
          {"Item", kItem, kInvokePropertyGet, {kKey}},
          {"Item", kItem, kInvokePropertyPut, {kKey, kValue}},
          {"Add", kAdd, kInvokeMethod, {kKey, kValue}},
          {"Count", kCount, kInvokePropertyGet, {}},
          {"Exists", kExists, kInvokeMethod, {kKey}},
          {"Items", kItems, kInvokeMethod, {}},
          {"Remove", kRemove, kInvokeMethod, {kKey}},
          {"RemoveAll", kRemoveAll, kInvokeMethod, {}},
          {"Keys", kKeys, kInvokeMethod, {}},
          {"CompareMode", kCompareMode, kInvokePropertyGet, {}},
          {"CompareMode", kCompareMode, kInvokePropertyPut, {{"Mode", ParamType::Long}}},
      }};
  return info;
}

DictionaryDispatch::DictionaryDispatch(std::shared_ptr<runtime::Dictionary> dictionary)
    : DispatchBase(DictionaryInterface(), "Scripting.Dictionary"),
      dictionary_(std::move(dictionary)) {}

runtime::Variant DictionaryDispatch::Call(const MemberInfo& member,
                                          std::vector<runtime::Variant>& args) {
  runtime::Dictionary& d = *dictionary_;
  switch (member.id) {
    case kItem:
      if (member.kind == kInvokePropertyPut) {
        d.SetItem(args[0].ToString(), args[1]);
        return {};
      }
      // The value read goes through ToAutomation, so a Dictionary stored as an item reaches the
      // client as another dispatch object.
      return ToAutomation(d.Item(args[0].ToString()));
    case kAdd: d.Add(args[0].ToString(), args[1]); return {};
    case kCount: return runtime::Variant(static_cast<std::int32_t>(d.Count()));
    case kExists: return runtime::Variant(d.Exists(args[0].ToString()));
    case kItems: return runtime::Variant(ArrayOf(d.Items()));
    case kRemove: d.Remove(args[0].ToString()); return {};
    case kRemoveAll: d.RemoveAll(); return {};
    case kKeys: {
      std::vector<runtime::Variant> keys;
      for (const std::string& k : d.Keys()) keys.emplace_back(k);
      return runtime::Variant(ArrayOf(std::move(keys)));
    }
    case kCompareMode:
      if (member.kind == kInvokePropertyPut) {
        // The Long is cast to the CompareMode enum as it stands; the get returns the mode as a
        // 32-bit number.
        d.SetCompareMode(static_cast<runtime::Dictionary::CompareMode>(args[0].ToLong()));
        return {};
      }
      return runtime::Variant(static_cast<std::int32_t>(d.GetCompareMode()));
    default: throw runtime::AppError(438);
  }
}

}  // namespace automation
