// tolvane-fuzz-seed: a request on standard input, without its source
// information (doc comments and member positions, which generation never
// reads), on standard output: seeds of the fuzz corpus stay small enough to
// be mutated whole.
#include <capnp/message.h>
#include <capnp/schema.capnp.h>
#include <capnp/serialize.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

int main() {
    try {
        capnp::ReaderOptions options;
        options.traversalLimitInWords = 64 * 1024 * 1024;
        capnp::StreamFdMessageReader reader(STDIN_FILENO, options);
        capnp::MallocMessageBuilder copy;
        auto request = reader.getRoot<capnp::schema::CodeGeneratorRequest>();
        auto out = copy.initRoot<capnp::schema::CodeGeneratorRequest>();
        out.setCapnpVersion(request.getCapnpVersion());
        out.setNodes(request.getNodes());
        out.setRequestedFiles(request.getRequestedFiles());
        capnp::writeMessageToFd(STDOUT_FILENO, copy);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tolvane-fuzz-seed: %s\n", error.what());
        return 1;
    }
}
