/*
 * Dispatches calls on clsVelmora objects to one process-wide data layer. VelmoraInterface and
 * VelmoraServer are static tables built on first use that describe the members and the class. Call
 * switches on the member's DISPID, and for PraxisId also on whether it is a get or a put.
 * SharedDataLayer creates the data layer lazily, at most once per installed factory. A failed
 * creation leaves it null until SetDataLayerFactory resets the state. Records leave as objects, or
 * as Nothing when the data layer returns none.
 */
#include "bridge/public_class.h"

#include "runtime/app_error.h"

namespace bridge {
namespace {

using automation::kInvokeMethod;
using automation::kInvokePropertyGet;
using automation::kInvokePropertyPut;
using automation::ParamType;

// The ids by which callers invoke the members. PraxisId uses one id for both its get and its put.
enum : automation::DispId {
  kPraxisId = 0x68030000,
  kVersion = 0x68030001,
  kSetSrvTaskNr = 0x60030004,
  kEndSrvTask = 0x60030005,
  kGetActualPraxisNr = 0x60030006,
  kGetActualPatientNr = 0x60030007,
  kGetPatientData = 0x60030008,
  kGetPatientFirst = 0x60030009,
  kGetPatientNext = 0x6003000A,
  kClosePatient = 0x6003000B,
  kInitializeVl2Ka = 0x6003000E,
};

// tried keeps a failed creation from being attempted again on every call.
struct Shared {
  DataLayerFactory factory;
  std::unique_ptr<clsVlPrivat> dataLayer;
  bool tried = false;
};

Shared& State() {
  static Shared shared;
  return shared;
}

// The folder of the loaded library, found from the address of one of its functions. A path without
// '/' gives an empty folder.
std::string FolderOfThisLibrary() {
  const std::string path = automation::ModulePathOf(reinterpret_cast<const void*>(&VelmoraServer));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The default data layer: the transfer-library port from this library's folder, with settings read
// from the process registry.
std::unique_ptr<clsVlPrivat> DefaultDataLayer() {
  return std::make_unique<clsVlPrivat>(clsVlXswap(MakeXswapLibraryPort(FolderOfThisLibrary()),
                                                  BridgeSettings(platform::Registry::Default())));
}

// A null record becomes Nothing; any other record is handed out as a shared runtime object.
runtime::Variant Record(std::shared_ptr<runtime::Dictionary> record) {
  if (!record) return automation::Nothing();
  return runtime::Variant(std::shared_ptr<runtime::Object>(std::move(record)));
}

}  // namespace

// prx of GetActualPatientNr is the only parameter with the third flag set, and Call writes a value
// back into that argument.
const automation::InterfaceInfo& VelmoraInterface() {
  static const automation::InterfaceInfo info{
      automation::GuidLiteral("{FE4BC57B-90FC-4716-AF03-34E183EE8887}"),
      "_clsVelmora",
      {
          {"Version", kVersion, kInvokePropertyGet, {}},
          {"PraxisId", kPraxisId, kInvokePropertyPut, {{"PraxisId", ParamType::Long}}},
          {"PraxisId", kPraxisId, kInvokePropertyGet, {}},
          {"setSrvTaskNr", kSetSrvTaskNr, kInvokeMethod, {{"TaskNr", ParamType::Integer}}},
          {"endSrvTask", kEndSrvTask, kInvokeMethod, {}},
          {"GetActualPraxisNr", kGetActualPraxisNr, kInvokeMethod, {}},
          {"GetActualPatientNr",
           kGetActualPatientNr,
           kInvokeMethod,
           {{"prx", ParamType::Long, true}}},
          {"GetPatientData",
           kGetPatientData,
           kInvokeMethod,
           {{"pnr", ParamType::Long}, {"prx", ParamType::Long, false, true}}},
          {"GetPatientFirst",
           kGetPatientFirst,
           kInvokeMethod,
           {{"sLastName", ParamType::String},
            {"sFirstName", ParamType::String},
            {"nPrxNr", ParamType::Long, false, true}}},
          {"GetPatientNext", kGetPatientNext, kInvokeMethod, {}},
          {"ClosePatient", kClosePatient, kInvokeMethod, {}},
          {"InitializeVl2Ka", kInitializeVl2Ka, kInvokeMethod, {}},
      }};
  return info;
}

const automation::ServerInfo& VelmoraServer() {
  static const automation::ServerInfo info{
      {automation::GuidLiteral("{ECF34956-7755-11D8-AB0C-00104B651A7D}"), "vl2ka", 1, 1, 0x409},
      {{automation::GuidLiteral("{ECF3495C-7755-11D8-AB0C-00104B651A7D}"), "clsVelmora",
        "vl2ka.clsVelmora", &VelmoraInterface(),
        [] { return automation::MakeDispatch<clsVelmora>(); }}},
  };
  return info;
}

// Installing a factory drops the current data layer and clears tried, so the next SharedDataLayer
// call builds a fresh one from the new factory.
void SetDataLayerFactory(DataLayerFactory factory) {
  Shared& s = State();
  s.factory = std::move(factory);
  s.dataLayer.reset();
  s.tried = false;
}

clsVlPrivat* SharedDataLayer() {
  Shared& s = State();
  if (!s.tried) {
    s.tried = true;
    // Errors while creating the shared object are ignored; members then fail with error 91.
    try {
      s.dataLayer = s.factory ? s.factory() : DefaultDataLayer();
    } catch (const std::exception&) {
      s.dataLayer.reset();
    }
  }
  return s.dataLayer.get();
}

// The shared layer is attempted as soon as the first object is constructed, not on that object's
// first member call.
clsVelmora::clsVelmora() : DispatchBase(VelmoraInterface(), kErrorSource) { SharedDataLayer(); }

// Version is the only member that answers without the data layer.
clsVlPrivat& clsVelmora::Data() {
  clsVlPrivat* data = SharedDataLayer();
  if (!data) throw runtime::AppError(runtime::kErrObjectNotSet);
  return *data;
}

runtime::Variant clsVelmora::Call(const automation::MemberInfo& member,
                                  std::vector<runtime::Variant>& args) {
  switch (member.id) {
    case kVersion: return runtime::Variant(kVersionText);
    case kPraxisId:
      if (member.kind == kInvokePropertyPut) {
        Data().SetPraxisId(args[0].ToLong());
        return {};
      }
      return runtime::Variant(Data().PraxisId());
    case kSetSrvTaskNr: Data().setSrvTaskNr(args[0].ToInteger()); return {};
    case kEndSrvTask: Data().endSrvTask(); return {};
    case kGetActualPraxisNr: return runtime::Variant(Data().GetActualPraxisNr());
    // prx goes to the data layer by reference and is written back to args[0] both on success and
    // on an AppError. The caller therefore sees the practice, 0 after an error, before the error
    // is rethrown.
    case kGetActualPatientNr: {
      std::int32_t prx = args[0].ToLong();
      try {
        const std::int32_t patient = Data().GetActualPatientNr(prx);
        args[0] = runtime::Variant(prx);
        return runtime::Variant(patient);
      } catch (const runtime::AppError&) {
        args[0] = runtime::Variant(prx);
        throw;
      }
    }
    // A prx of 0 makes the data layer use its current practice.
    case kGetPatientData: return Record(Data().GetPatientData(args[0].ToLong(), args[1].ToLong()));
    case kGetPatientFirst:
      return Record(
          Data().GetPatientFirst(args[0].ToString(), args[1].ToString(), args[2].ToLong()));
    case kGetPatientNext: return Record(Data().GetPatientNext());
    case kClosePatient: Data().ClosePatient(); return {};
    case kInitializeVl2Ka: Data().initTaskNumber(); return {};
  }
  throw runtime::AppError(438);
}

}  // namespace bridge
