#pragma once
// The clients' record of a task outlives every client by design; tests remove the record of
// their own task when the test process ends (forked children end with _exit and leave it).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "xswap/transfer_area.h"

namespace xswap::testing {

class ClientRecordCleanup {
 public:
  explicit ClientRecordCleanup(std::int16_t task) : task_(task) {}
  ~ClientRecordCleanup() {
    shm_unlink(("/kalivo-" + std::to_string(geteuid()) + "-" +
                TaskObjectName(task_, TaskObject::kClientState))
                   .c_str());
  }

 private:
  std::int16_t task_;
};

}  // namespace xswap::testing
