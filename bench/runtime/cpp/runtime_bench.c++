// The runtime benchmark's C++ side: the workloads of bench/runtime/rust,
// written against capnpc-c++'s code and Debian's libcapnp. Both programs draw
// the same data from the same generator in the same order, write the same
// messages and compute the same results; run.py compares what they print.
//
//     runtime-bench-cpp SCHEMA MESSAGES REPEATS SEED
//
// prints one "key value" line each: the three phases' CPU and wall time in
// nanoseconds (write: build and serialize MESSAGES messages into one buffer;
// read: read them back from it as a stream and walk every value; readonly:
// read the largest of them in place REPEATS times), the written bytes' count
// and FNV-1a hash, each phase's result, and the peak resident memory.

#include "carsales.capnp.h"
#include "catrank.capnp.h"
#include "eval.capnp.h"

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <kj/io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace schema = capnp::benchmark::capnp;

// splitmix64: the same sequence as the Rust side's Rng.
struct Rng {
  uint64_t state;
  uint64_t next() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

struct Clock {
  uint64_t cpu_ns;
  uint64_t wall_ns;
};

uint64_t read_clock(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

Clock now() { return {read_clock(CLOCK_PROCESS_CPUTIME_ID), read_clock(CLOCK_MONOTONIC)}; }

void print_phase(const char* name, Clock start) {
  Clock end = now();
  std::printf("%s_cpu_ns %llu\n%s_wall_ns %llu\n", name,
              static_cast<unsigned long long>(end.cpu_ns - start.cpu_ns), name,
              static_cast<unsigned long long>(end.wall_ns - start.wall_ns));
}

uint64_t fnv1a(kj::ArrayPtr<const kj::byte> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (kj::byte b : bytes) {
    hash = (hash ^ b) * 0x100000001b3ull;
  }
  return hash;
}

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// carsales: a parking lot of 200 cars, valued car by car.

const char* const MAKES[] = {"Toyota", "GM", "Ford", "Honda", "Tesla"};
const char* const MODELS[] = {"Camry", "Prius", "Volt", "Accord", "Leaf", "Model S"};
constexpr uint32_t CARS_PER_LOT = 200;

void random_car(Rng& rng, schema::Car::Builder car) {
  car.setMake(MAKES[rng.below(5)]);
  car.setModel(MODELS[rng.below(6)]);
  car.setColor(static_cast<schema::Color>(rng.below(9)));
  car.setSeats(2 + rng.below(6));
  car.setDoors(2 + rng.below(3));
  for (auto wheel : car.initWheels(4)) {
    wheel.setDiameter(25 + rng.below(15));
    wheel.setAirPressure(static_cast<float>(30.0 + rng.unit() * 20.0));
    wheel.setSnowTires(rng.below(16) == 0);
  }
  car.setLength(170 + rng.below(150));
  car.setWidth(48 + rng.below(36));
  car.setHeight(54 + rng.below(48));
  car.setWeight(static_cast<uint32_t>(car.getLength()) * car.getWidth() * car.getHeight() / 200);
  auto engine = car.initEngine();
  engine.setHorsepower(100 * rng.below(400));
  engine.setCylinders(4 + 2 * rng.below(3));
  engine.setCc(800 + rng.below(10000));
  engine.setUsesGas(true);
  engine.setUsesElectric(rng.below(2) == 1);
  car.setFuelCapacity(static_cast<float>(10.0 + rng.unit() * 30.0));
  car.setFuelLevel(static_cast<float>(rng.unit() * car.getFuelCapacity()));
  car.setHasPowerWindows(rng.below(2) == 1);
  car.setHasPowerSteering(rng.below(2) == 1);
  car.setHasCruiseControl(rng.below(2) == 1);
  car.setCupHolders(rng.below(12));
  car.setHasNavSystem(rng.below(2) == 1);
}

uint64_t car_value(schema::Car::Reader car) {
  uint64_t result = 0;
  result += car.getSeats() * 200ull;
  result += car.getDoors() * 350ull;
  for (auto wheel : car.getWheels()) {
    result += static_cast<uint64_t>(wheel.getDiameter()) * wheel.getDiameter();
    result += wheel.getSnowTires() ? 100 : 0;
    result += static_cast<uint64_t>(wheel.getAirPressure());
  }
  result += static_cast<uint64_t>(car.getLength()) * car.getWidth() * car.getHeight() / 50;
  result += car.getWeight() / 10;
  auto engine = car.getEngine();
  result += engine.getHorsepower() * 40ull;
  result += engine.getCylinders() * 100ull;
  result += engine.getCc() / 10;
  if (engine.getUsesElectric()) result += engine.getUsesGas() ? 5000 : 3000;
  result += static_cast<uint64_t>(car.getFuelLevel() / car.getFuelCapacity() * 100.0f);
  result += car.getHasPowerWindows() ? 100 : 0;
  result += car.getHasPowerSteering() ? 200 : 0;
  result += car.getHasCruiseControl() ? 400 : 0;
  result += car.getHasNavSystem() ? 2000 : 0;
  result += car.getCupHolders() * 25ull;
  result += static_cast<uint64_t>(car.getColor()) * 7;
  result += car.getMake().size() + car.getModel().size();
  return result;
}

struct Carsales {
  using Root = schema::ParkingLot;
  uint64_t build(Rng& rng, Root::Builder lot) {
    for (auto car : lot.initCars(CARS_PER_LOT)) random_car(rng, car);
    return 0;
  }
  uint64_t walk(Root::Reader lot) {
    uint64_t total = 0;
    for (auto car : lot.getCars()) total += car_value(car);
    return total;
  }
};

// ---------------------------------------------------------------------------
// catrank: search results whose scores move when the snippet starts with a
// cat or a dog.

const char* const WORDS[] = {"foo ", "bar ", "baz ", "qux ", "quux ", "corge ", "grault ",
                             "garply ", "waldo ", "fred ", "plugh ", "xyzzy ", "thud "};

struct Catrank {
  using Root = schema::SearchResultList;
  uint64_t build(Rng& rng, Root::Builder list) {
    uint32_t count = 200 + rng.below(200);
    auto results = list.initResults(count);
    char buffer[512];
    for (uint32_t i = 0; i < count; ++i) {
      auto result = results[i];
      result.setScore(1000.0 - i + rng.unit());
      size_t length = 0;
      for (const char* p = "http://example.com/"; *p; ++p) buffer[length++] = *p;
      uint32_t letters = 5 + rng.below(10);
      for (uint32_t j = 0; j < letters; ++j) buffer[length++] = static_cast<char>('a' + rng.below(26));
      result.setUrl(capnp::Text::Reader(buffer, length));
      length = 0;
      uint32_t animal = rng.below(8);
      const char* prefix = animal == 0 ? "cat " : animal == 1 ? "dog " : "";
      for (const char* p = prefix; *p; ++p) buffer[length++] = *p;
      uint32_t words = 10 + rng.below(20);
      for (uint32_t j = 0; j < words; ++j) {
        for (const char* p = WORDS[rng.below(13)]; *p; ++p) buffer[length++] = *p;
      }
      result.setSnippet(capnp::Text::Reader(buffer, length));
    }
    return 0;
  }
  uint64_t walk(Root::Reader list) {
    double score_sum = 0;
    uint64_t text_sum = 0;
    for (auto result : list.getResults()) {
      double score = result.getScore();
      auto url = result.getUrl();
      auto snippet = result.getSnippet();
      if (snippet.size() >= 4 && std::memcmp(snippet.begin(), "cat ", 4) == 0) score *= 10000;
      if (snippet.size() >= 4 && std::memcmp(snippet.begin(), "dog ", 4) == 0) score /= 10000;
      score_sum += score;
      text_sum += url.size() + snippet.size() + static_cast<kj::byte>(url[url.size() - 1]) +
                  static_cast<kj::byte>(snippet[0]);
    }
    uint64_t bits;
    std::memcpy(&bits, &score_sum, 8);
    return bits ^ text_sum;
  }
};

// ---------------------------------------------------------------------------
// eval: a random arithmetic expression, built with its value and evaluated.

int32_t apply(schema::Operation op, int32_t left, int32_t right) {
  uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
  switch (op) {
    case schema::Operation::ADD: return static_cast<int32_t>(l + r);
    case schema::Operation::SUBTRACT: return static_cast<int32_t>(l - r);
    case schema::Operation::MULTIPLY: return static_cast<int32_t>(l * r);
    case schema::Operation::DIVIDE:
      return right == 0 || (left == INT32_MIN && right == -1) ? 0 : left / right;
    case schema::Operation::MODULUS:
      return right == 0 || (left == INT32_MIN && right == -1) ? 0 : left % right;
  }
  return 0;
}

int32_t random_expression(Rng& rng, schema::Expression::Builder exp, uint32_t depth) {
  auto op = static_cast<schema::Operation>(rng.below(5));
  exp.setOp(op);
  int32_t left, right;
  if (rng.below(8) < depth) {
    left = static_cast<int32_t>(rng.below(128)) + 1;
    exp.getLeft().setValue(left);
  } else {
    left = random_expression(rng, exp.getLeft().initExpression(), depth + 1);
  }
  if (rng.below(8) < depth) {
    right = static_cast<int32_t>(rng.below(128)) + 1;
    exp.getRight().setValue(right);
  } else {
    right = random_expression(rng, exp.getRight().initExpression(), depth + 1);
  }
  return apply(op, left, right);
}

int32_t evaluate(schema::Expression::Reader exp) {
  int32_t left = 0, right = 0;
  auto l = exp.getLeft();
  switch (l.which()) {
    case schema::Expression::Left::VALUE: left = l.getValue(); break;
    case schema::Expression::Left::EXPRESSION: left = evaluate(l.getExpression()); break;
  }
  auto r = exp.getRight();
  switch (r.which()) {
    case schema::Expression::Right::VALUE: right = r.getValue(); break;
    case schema::Expression::Right::EXPRESSION: right = evaluate(r.getExpression()); break;
  }
  return apply(exp.getOp(), left, right);
}

struct Eval {
  using Root = schema::Expression;
  uint64_t build(Rng& rng, Root::Builder exp) {
    return static_cast<uint32_t>(random_expression(rng, exp, 0));
  }
  uint64_t walk(Root::Reader exp) { return static_cast<uint32_t>(evaluate(exp)); }
};

// ---------------------------------------------------------------------------

template <typename Workload>
int run(size_t messages, size_t repeats, uint64_t seed) {
  using Root = typename Workload::Root;
  Workload workload;
  Rng rng{seed};

  std::vector<size_t> ends;
  uint64_t written = 0;
  kj::Array<kj::byte> bytes;
  {
    kj::VectorOutputStream out;
    Clock start = now();
    for (size_t i = 0; i < messages; ++i) {
      capnp::MallocMessageBuilder message;
      written += workload.build(rng, message.initRoot<Root>());
      capnp::writeMessage(out, message);
      ends.push_back(out.getArray().size());
    }
    print_phase("write", start);
    // The written bytes in a buffer of their own size, as a reader
    // receives them (where the writer's growing buffer put them does not
    // weigh on the reading).
    bytes = kj::heapArray<kj::byte>(out.getArray());
  }

  uint64_t read = 0;
  Clock start = now();
  {
    kj::ArrayInputStream in(bytes);
    for (size_t i = 0; i < messages; ++i) {
      capnp::InputStreamMessageReader reader(in);
      read += workload.walk(reader.getRoot<Root>());
    }
  }
  print_phase("read", start);

  size_t largest = 0, largest_size = 0;
  for (size_t i = 0; i < messages; ++i) {
    size_t size = ends[i] - (i == 0 ? 0 : ends[i - 1]);
    if (size > largest_size) largest = i, largest_size = size;
  }
  auto words = kj::heapArray<capnp::word>(largest_size / 8);
  std::memcpy(words.begin(), bytes.begin() + (largest == 0 ? 0 : ends[largest - 1]), largest_size);
  uint64_t again = 0;
  start = now();
  for (size_t i = 0; i < repeats; ++i) {
    capnp::FlatArrayMessageReader reader(words);
    again += workload.walk(reader.getRoot<Root>());
  }
  print_phase("readonly", start);

  std::printf("bytes %zu\nhash %016llx\n", bytes.size(), static_cast<unsigned long long>(fnv1a(bytes)));
  std::printf("result_write %llu\nresult_read %llu\nresult_readonly %llu\n",
              static_cast<unsigned long long>(written), static_cast<unsigned long long>(read),
              static_cast<unsigned long long>(again));
  std::printf("peak_kib %ld\n", peak_kib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s carsales|catrank|eval MESSAGES REPEATS SEED\n", argv[0]);
    return 2;
  }
  std::string name = argv[1];
  size_t messages = std::strtoull(argv[2], nullptr, 10);
  size_t repeats = std::strtoull(argv[3], nullptr, 10);
  uint64_t seed = std::strtoull(argv[4], nullptr, 10);
  if (messages == 0) {
    std::fprintf(stderr, "MESSAGES must be at least 1\n");
    return 2;
  }
  if (name == "carsales") return run<Carsales>(messages, repeats, seed);
  if (name == "catrank") return run<Catrank>(messages, repeats, seed);
  if (name == "eval") return run<Eval>(messages, repeats, seed);
  std::fprintf(stderr, "unknown workload %s\n", name.c_str());
  return 2;
}
