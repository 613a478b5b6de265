// The RPC benchmark's C++ side, over Debian's libcapnp-rpc:
//
//     rpc-bench-cpp serve ADDRESS               serves an Echo at ADDRESS
//     rpc-bench-cpp client ADDRESS CALLS FLIGHT  makes CALLS calls of echo, FLIGHT
//                                                 at a time, after a warm-up; prints
//                                                 "calls_per_second N"
//
// ADDRESS is unix:PATH or HOST:PORT. The Rust side (bench/rpc/rust) does the same.

#include "bench.capnp.h"

#include <capnp/ez-rpc.h>
#include <kj/debug.h>

#include <chrono>
#include <iostream>
#include <string>

namespace {

class EchoImpl final: public Echo::Server {
public:
  kj::Promise<void> echo(EchoContext context) override {
    context.getResults().setValue(context.getParams().getValue());
    return kj::READY_NOW;
  }
};

// Calls echo until `left` runs out, one call at a time.
kj::Promise<void> worker(Echo::Client echo, uint64_t& left) {
  if (left == 0) return kj::READY_NOW;
  uint64_t value = left--;
  auto request = echo.echoRequest();
  request.setValue(value);
  return request.send().then([echo, &left, value](capnp::Response<Echo::EchoResults>&& response) mutable {
    KJ_ASSERT(response.getValue() == value);
    return worker(kj::mv(echo), left);
  });
}

void calls(Echo::Client& echo, kj::WaitScope& waitScope, uint64_t count, uint64_t flight) {
  uint64_t left = count;
  auto workers = kj::heapArrayBuilder<kj::Promise<void>>(flight);
  for (uint64_t i = 0; i < flight; i++) workers.add(worker(echo, left));
  kj::joinPromises(workers.finish()).wait(waitScope);
}

}  // namespace

int main(int argc, const char* argv[]) {
  std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "serve") {
    capnp::EzRpcServer server(kj::heap<EchoImpl>(), argv[2]);
    auto& waitScope = server.getWaitScope();
    server.getPort().wait(waitScope);
    std::cout << "listening" << std::endl;
    kj::NEVER_DONE.wait(waitScope);
  }
  if (mode != "client" || argc != 5) {
    std::cerr << "usage: rpc-bench-cpp serve ADDRESS | client ADDRESS CALLS FLIGHT" << std::endl;
    return 2;
  }
  uint64_t count = std::stoull(argv[3]), flight = std::stoull(argv[4]);
  capnp::EzRpcClient client(argv[2]);
  auto echo = client.getMain<Echo>();
  auto& waitScope = client.getWaitScope();
  calls(echo, waitScope, count / 10 + flight, flight);
  auto start = std::chrono::steady_clock::now();
  calls(echo, waitScope, count, flight);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "calls_per_second " << uint64_t(count / seconds) << std::endl;
  return 0;
}
