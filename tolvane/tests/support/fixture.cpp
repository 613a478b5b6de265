/*
 * Builds test fixtures by writing schema text into scratch folders, running the schema compiler
 * through the shell and reading the request it prints into a GeneratorContext. temp_dir hands out
 * numbered subfolders of one per-process ScratchRoot. compile_request writes, compiles and removes
 * one such folder. Fixture::compile adds a file id and passes the bytes to from_request, which
 * keeps the bytes, the message read from them and the context built over that message. The lookups
 * by name search the request's nodes and then ask the context.
 */
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tolvane::testing {

// TOLVANE_SOURCE_DIR must be defined as a macro when this file is compiled.
std::filesystem::path source_dir() { return TOLVANE_SOURCE_DIR; }

namespace {

// The folder that holds this process's scratch folders, removed with
// everything in it when the process ends, so that a run leaves nothing
// behind. A child forked by a test that ends through exit() leaves it to
// the process that made it.
class ScratchRoot {
public:
    // The pid in the folder's name gives test processes running at the same time separate roots. A
    // folder of that name left by an earlier process is emptied first.
    ScratchRoot()
        : owner_(::getpid()),
          path_(std::filesystem::temp_directory_path() / ("tolvane-test-" + std::to_string(owner_))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    ~ScratchRoot() {
        if (::getpid() != owner_) return;
        // Errors are swallowed because a destructor running at exit has no test to report them to.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    pid_t owner_;
    std::filesystem::path path_;
};

}  // namespace

std::filesystem::path temp_dir(std::string_view name) {
    // The root is made on the first call, once per process, and is destroyed with the other
    // statics at exit.
    static const ScratchRoot root;
    static std::atomic<int> counter{0};
    // The counter prefix keeps two calls with the same name apart, for example "0-compile" and
    // then "1-compile".
    auto dir = root.path() / (std::to_string(counter++) + "-" + std::string(name));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string compile_request(const std::map<std::string, std::string>& files,
                            const std::vector<std::string>& requested) {
    auto dir = temp_dir("compile");
    // The annotation schema sits beside the fixtures, so `import "rust.capnp"` works as it does for
    // the schemas of the repository.
    std::filesystem::copy_file(source_dir() / "schemas" / "rust.capnp", dir / "rust.capnp");
    for (const auto& [name, text] : files) {
        auto path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Running inside the folder puts relative fixture names, request.bin and errors.txt there.
    // --no-standard-import together with the two -I options makes up the whole import path. Paths
    // and names are wrapped in single quotes without escaping, so they must not contain one.
    std::string command = "cd '" + dir.string() + "' && capnp compile --no-standard-import -I '" +
                          (source_dir() / "schemas").string() + "' -I /usr/include -o- ";
    for (const auto& name : requested) command += "'" + name + "' ";
    command += "> request.bin 2> errors.txt";
    int status = std::system(command.c_str());
    std::ifstream errors(dir / "errors.txt");
    std::stringstream error_text;
    error_text << errors.rdbuf();
    // A compiler failure is recorded but does not stop the function: whatever request.bin holds,
    // possibly nothing, is still returned.
    EXPECT_EQ(status, 0) << "capnp compile failed:\n" << error_text.str();
    std::ifstream in(dir / "request.bin", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Each compile gets a fresh folder, so it is removed right away instead of waiting for the
    // exit.
    std::filesystem::remove_all(dir);
    return bytes.str();
}

Fixture Fixture::compile(std::string_view schema_text, std::string file_name) {
    std::string text(schema_text);
    // An id is added when the text has no "@0x" at all, or when its first "@0x" comes after the
    // first character that is neither a space nor a newline. A text that opens with its own id,
    // even after blank lines, keeps it.
    if (text.find("@0x") == std::string::npos || text.find("@0x") > text.find_first_not_of(" \n")) {
        // A file id derived from the text keeps ids stable between runs.
        uint64_t h = std::hash<std::string>{}(text) | (1ULL << 63);
        std::ostringstream id;
        id << "@0x" << std::hex << h << ";\n";
        text = id.str() + text;
    }
    return from_request(compile_request({{file_name, text}}, {file_name}));
}

Fixture Fixture::from_request(std::string request_bytes, std::vector<std::string> default_parent_module,
                              std::map<uint64_t, std::string> crates_provide) {
    Fixture fixture;
    // The bytes are stored in the fixture first and read from there, so the message is read from
    // storage that lives as long as the fixture.
    fixture.bytes_ = std::move(request_bytes);
    auto message = RequestMessage::from_bytes(fixture.bytes_);
    if (!message) {
        ADD_FAILURE() << "request does not read: " << message.error().display();
        // ADD_FAILURE records the cause, and the throw stops a caller that has no usable fixture
        // to go on with.
        throw std::runtime_error("bad fixture request");
    }
    fixture.message_ = std::move(*message);
    // The context is built over the message's root reader, so message_ has to outlive ctx_. Both
    // are heap objects owned by the fixture and move with it.
    auto ctx = GeneratorContext::build(fixture.message_->root(), default_parent_module, crates_provide);
    if (!ctx) {
        ADD_FAILURE() << "context does not build: " << ctx.error().display();
        throw std::runtime_error("bad fixture context");
    }
    fixture.ctx_ = std::make_unique<GeneratorContext>(std::move(*ctx));
    return fixture;
}

uint64_t Fixture::id(std::string_view scoped_name) const {
    for (auto node : request().getNodes()) {
        std::string_view display(node.getDisplayName().cStr());
        if (scoped_name.empty()) {
            // An empty name matches only a file node whose id equals that of the first requested
            // file.
            if (node.which() == schema::Node::FILE && node.getId() == request().getRequestedFiles()[0].getId()) return node.getId();
            continue;
        }
        // The part after the first colon of the display name must equal the whole scoped name. For
        // example, "unions.capnp:Foo.grp" matches "Foo.grp" but not "grp".
        size_t colon = display.find(':');
        if (colon != std::string_view::npos && display.substr(colon + 1) == scoped_name) return node.getId();
    }
    ADD_FAILURE() << "no node named " << scoped_name;
    throw std::runtime_error("no such node");
}

// node and model look the id up in the context, so an unknown name fails in id before the context
// is asked.
schema::Node::Reader Fixture::node(std::string_view scoped_name) const { return ctx().node(id(scoped_name)); }

const NodeModel& Fixture::model(std::string_view scoped_name) const { return ctx().model(id(scoped_name)); }

const FieldModel& Fixture::field(std::string_view struct_name, std::string_view field_name) const {
    // Fields are searched in model order and matched by schema name, not by generated name. The
    // first match wins.
    for (const auto& field : model(struct_name).fields) {
        if (std::string_view(field.reader.getName().cStr()) == field_name) return field;
    }
    ADD_FAILURE() << "no field " << field_name << " in " << struct_name;
    throw std::runtime_error("no such field");
}

}  // namespace tolvane::testing
