#pragma once
// The information window without a display: one line per change on a stream,
// "[caption] main | sub | 50 %"; line breaks in the texts become blanks. Closing writes
// "[caption] geschlossen".

#include <memory>
#include <ostream>

#include "vbalink/info_window.h"

namespace vbalink {

class ConsoleInfoWindowFactory : public InfoWindowFactory {
 public:
  explicit ConsoleInfoWindowFactory(std::ostream& out) : out_(out) {}
  std::unique_ptr<InfoWindowView> Create() override;

 private:
  std::ostream& out_;
};

}  // namespace vbalink
