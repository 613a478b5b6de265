// Schema fixtures for tests: compile schema text with the installed schema
// compiler, read the request, build a generator context, find nodes by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/context.h"
#include "request/request.h"

namespace tolvane::testing {

// The repository's source directory and its schemas folder (holding rust.capnp).
std::filesystem::path source_dir();

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the test program ends.
std::filesystem::path temp_dir(std::string_view name);

// Runs `capnp compile -o-` on the files (written from `files`: name -> text)
// with `requested` as the files to compile, the schemas folder on the import
// path and schemas/rust.capnp copied beside the files. Returns the request bytes; fails the test on a compiler error.
std::string compile_request(const std::map<std::string, std::string>& files,
                            const std::vector<std::string>& requested);

class Fixture {
  public:
    // One schema file named `file_name` holding `schema_text`. A line
    // "@0x...;" is added at the top when the text has none.
    static Fixture compile(std::string_view schema_text, std::string file_name = "fixture.capnp");
    static Fixture from_request(std::string request_bytes, std::vector<std::string> default_parent_module = {},
                                std::map<uint64_t, std::string> crates_provide = {});

    const GeneratorContext& ctx() const { return *ctx_; }
    schema::CodeGeneratorRequest::Reader request() const { return message_->root(); }
    const std::string& bytes() const { return bytes_; }

    // The node whose display name ends in ":«scoped_name»" ("Outer.Inner",
    // "Foo.bar" for a group); the file node for "". Fails the test when absent.
    uint64_t id(std::string_view scoped_name) const;
    schema::Node::Reader node(std::string_view scoped_name) const;
    const NodeModel& model(std::string_view scoped_name) const;
    // A field of a struct node by its schema name.
    const FieldModel& field(std::string_view struct_name, std::string_view field_name) const;

  private:
    std::string bytes_;
    std::unique_ptr<RequestMessage> message_;
    std::unique_ptr<GeneratorContext> ctx_;
};

}  // namespace tolvane::testing
