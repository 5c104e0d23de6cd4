/*
 * Implements XswapPort on the transfer library, which is loaded on the first call of any method
 * and kept loaded until exit. Each method resolves its export once into its own pointer slot and
 * then calls it, narrowing 16-bit results with Low16. A failed load or lookup throws and caches
 * nothing, so the next call tries again.
 */
#include "bridge/xswap_port.h"

#include <memory>

#include "platform/libraries.h"
#include "runtime/app_error.h"

namespace bridge {
namespace {

class XswapLibraryPort final : public XswapPort {
 public:
  explicit XswapLibraryPort(std::string besideModule) : folder_(std::move(besideModule)) {}

  std::int16_t BeginXswapping(std::int16_t task) override {
    // The export takes a 32-bit task, so the 16-bit task is widened for the call. Only the low 16
    // bits of the result are kept.
    return Low16(Bind<std::int16_t (*)(std::int32_t)>("BeginXswapping", begin_)(task));
  }
  std::int16_t EndXswapping() override {
    return Low16(Bind<std::int16_t (*)()>("EndXswapping", end_)());
  }
  // SetExcl and RstExcl return the library's full 32-bit value, without masking.
  std::int32_t SetExcl() override { return Bind<std::int32_t (*)()>("SetExcl", setExcl_)(); }
  std::int32_t RstExcl() override { return Bind<std::int32_t (*)()>("RstExcl", rstExcl_)(); }
  std::int16_t SendCmd(const char16_t* text, std::int32_t* count) override {
    using Fn = std::int16_t (*)(const char16_t*, const std::int32_t*);
    return Low16(Bind<Fn>("SendCmd", send_)(text, count));
  }
  std::int16_t GetRstData(char16_t* buffer, std::int32_t* count) override {
    using Fn = std::int16_t (*)(char16_t*, std::int32_t*);
    return Low16(Bind<Fn>("GetRstData", receive_)(buffer, count));
  }

 private:
  // Keeps the low 16 bits and reads them as signed: 0x0000FFFF becomes -1, and 0x00010000 becomes
  // 0.
  static std::int16_t Low16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
  }

  // Tries folder/libXswap.so first, then the bare name on the library path. While neither loads,
  // `handle_` stays null, so each later call searches again.
  platform::Library& Library() {
    if (handle_) return *handle_;
    platform::Libraries& libraries = platform::Libraries::Default();
    if (!folder_.empty()) {
      const std::string beside = folder_ + "/" + kXswapLibraryName;
      handle_ = libraries.Load(beside, platform::LibraryLifetime::kUntilExit);
    }
    if (!handle_) handle_ = libraries.Load(kXswapLibraryName, platform::LibraryLifetime::kUntilExit);
    if (!handle_) {
      throw runtime::AppError(runtime::kErrFileNotFound,
                              std::string("Datei nicht gefunden: ") + kXswapLibraryName);
    }
    return *handle_;
  }

  // The slot is written only when the lookup succeeds. A missing export raises 453 on every call
  // that needs it.
  template <typename Fn>
  Fn Bind(const char* name, void*& slot) {
    if (!slot) {
      slot = Library().FindExport(name);
      if (!slot) {
        throw runtime::AppError(453, std::string("DLL-Einsprungpunkt ") + name + " in " +
                                         kXswapLibraryName + " nicht gefunden");
      }
    }
    return reinterpret_cast<Fn>(slot);
  }

  std::string folder_;
  // Never unloaded: the connection record lives in the library.
  std::unique_ptr<platform::Library> handle_;
  // One slot per export, each null until its first successful lookup.
  void* begin_ = nullptr;
  void* end_ = nullptr;
  void* setExcl_ = nullptr;
  void* rstExcl_ = nullptr;
  void* send_ = nullptr;
  void* receive_ = nullptr;
};

}  // namespace

std::unique_ptr<XswapPort> MakeXswapLibraryPort(std::string besideModule) {
  return std::make_unique<XswapLibraryPort>(std::move(besideModule));
}

}  // namespace bridge
