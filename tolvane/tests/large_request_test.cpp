// Large legal requests generate with the message reader's default limits:
// generation reads each part of the request once (see model/model.h), so
// a request a good part of the size the limits allow does not run out of
// traversal budget on the way.
#include "tolvane/code_generation_command.h"

#include <gtest/gtest.h>
#include <kj/io.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixture.h"
#include "support/programs.h"

namespace tolvane::large_request_test {
namespace {

using testing::read_file;
using testing::temp_dir;

constexpr std::string_view FILE_ID = "@0xd4c1a2b3c4d5e6f7;\n";

std::string flat_structs(unsigned count) {
    std::string text(FILE_ID);
    for (unsigned i = 0; i < count; ++i) {
        text += "struct S" + std::to_string(i) + " { a @0 :UInt32; b @1 :Text; c @2 :Bool; d @3 :Float64; e @4 :List(UInt8); }\n";
    }
    return text;
}

std::string one_wide_struct(unsigned fields) {
    std::string text(FILE_ID);
    text += "struct Wide {\n";
    for (unsigned i = 0; i < fields; ++i) text += "  f" + std::to_string(i) + " @" + std::to_string(i) + " :UInt32;\n";
    return text + "}\n";
}

// The benchmark's synthetic schema: every field kind, unions, groups, enums,
// generic structs and their branded uses, interfaces, constants.
std::string synthetic_schema(unsigned structs) {
    auto file = temp_dir("large-request-synthetic") / "synthetic.capnp";
    auto run = testing::run_shell("python3 " + testing::shell_quote((testing::source_dir() / "bench" / "synthetic_schema.py").string()) +
                                  " " + testing::shell_quote(file.string()) + " " + std::to_string(structs));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return read_file(file);
}

// Whether the file holds `needle`, read a block at a time: the modules made
// here are hundreds of megabytes.
bool file_contains(const std::filesystem::path& path, std::string_view needle) {
    std::ifstream in(path, std::ios::binary);
    std::string window;
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        window.append(block.data(), static_cast<size_t>(in.gcount()));
        if (window.find(needle) != std::string::npos) return true;
        window.erase(0, window.size() > needle.size() ? window.size() - needle.size() : 0);
    }
    return false;
}

struct LargeCase {
    std::string name;
    std::string what;
    std::function<std::string()> schema;
    std::string last_module;  // a line of the output from near its end
};

const LargeCase LARGE_CASES[] = {
    {"FlatStructs", "40,000 flat structs", [] { return flat_structs(40000); }, "pub mod s39999 {"},
    {"OneWideStruct", "one struct of 10,000 fields", [] { return one_wide_struct(10000); }, "pub fn get_f9999(self) -> u32 {"},
    {"SyntheticSchema", "the synthetic schema of 5,000 structs", [] { return synthetic_schema(5000); }, "pub mod service249 {"},
};

void PrintTo(const LargeCase& c, std::ostream* out) { *out << c.what; }

// One test per case, so that ctest can run them side by side.
class LargeRequests : public ::testing::TestWithParam<LargeCase> {};

// Each takes seconds of CPU optimised and many times that under
// the sanitizers, which find nothing here that the small requests of the
// other tests do not reach: the sanitized run leaves them out.
TEST_P(LargeRequests, GenerateWithTheDefaultReaderLimits) {
#ifdef TOLVANE_SANITIZED
    GTEST_SKIP() << "slow under the sanitizers; the optimised run covers it";
#endif
    const LargeCase& c = GetParam();
    std::string request = testing::compile_request({{"big.capnp", c.schema()}}, {"big.capnp"});
    auto dir = temp_dir("large-request");
    kj::ArrayInputStream input(kj::arrayPtr(reinterpret_cast<const kj::byte*>(request.data()), request.size()));
    auto result = CodeGenerationCommand().output_directory(dir).run(input);
    ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error().display();
    EXPECT_TRUE(file_contains(dir / "big_capnp.rs", c.last_module)) << c.what;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeRequests, ::testing::ValuesIn(LARGE_CASES),
                         [](const ::testing::TestParamInfo<LargeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::large_request_test
