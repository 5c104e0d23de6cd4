#pragma once
// The public class of the bridge, clsVelmora, as an automation object: its identity (type
// library vl2ka 1.1, CLSID, dual interface _clsVelmora, ProgID vl2ka.clsVelmora), its members in
// slot order with their DISPIDs, and the one data-layer object that all objects of a process
// share. Every member forwards to that object; nothing else is kept here.

#include <functional>
#include <memory>

#include "automation/dispatch.h"
#include "automation/server.h"
#include "bridge/data_layer.h"

namespace bridge {

inline constexpr const char* kVersionText = "1.0.8";

const automation::InterfaceInfo& VelmoraInterface();
const automation::ServerInfo& VelmoraServer();

// The shared data layer (modSubMain): created on first use from `factory` (by default the
// transfer library beside this library and the registry of the environment). Tests install
// their own factory before the first object is created.
using DataLayerFactory = std::function<std::unique_ptr<clsVlPrivat>()>;
void SetDataLayerFactory(DataLayerFactory factory);
clsVlPrivat* SharedDataLayer();

class clsVelmora final : public automation::DispatchBase {
 public:
  clsVelmora();

 private:
  runtime::Variant Call(const automation::MemberInfo& member,
                        std::vector<runtime::Variant>& args) override;
  clsVlPrivat& Data();
};

}  // namespace bridge
