// The FIFO of coroutines parked on one primitive (lock, token, task handle). It is only the list
// head; the nodes and operations live in the runtime's sources. Guarded by the owner's mutex.
#pragma once

namespace kovraplus::runtime::detail {

class WaitNode;

struct WaitQueue {
  WaitNode* head = nullptr;
  WaitNode* tail = nullptr;
};

}  // namespace kovraplus::runtime::detail
