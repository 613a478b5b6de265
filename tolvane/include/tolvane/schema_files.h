// The schema files one compile read, found on disk the way the schema
// compiler finds them, for build tools that rerun generation when one of
// them changes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane {

// The schema files a request was made from, by the names the compiler gives
// them: a file's name is its path below the directory it was found in (a
// source prefix, the working directory, an import directory), or its
// absolute path without the leading "/" when it is in none of them.
struct RequestFiles {
    struct Requested {
        std::string display_name;
        std::vector<std::string> imports;  // as written after `import`
    };
    std::vector<Requested> requested;  // in request order
    // Every other file with nodes in the request, in request order. A file
    // whose only use is a constant's value has none there.
    std::vector<std::string> loaded;
};

// Where the compiler looked for schema files: the same options it was given.
// Relative directories are taken from the working directory of the compile.
struct SchemaSearch {
    std::vector<std::filesystem::path> src_prefixes;
    std::vector<std::filesystem::path> import_paths;
    bool standard_import = true;  // also /usr/local/include and /usr/include
};

// The files behind `files` and every file they import or embed,
// transitively.
struct SchemaFilesFound {
    // The requested files first, in request order, then every other one in
    // the order of their paths, each once. A relative directory gives
    // relative paths.
    std::vector<std::filesystem::path> paths;
    // One text for each file found nowhere (left out of `paths`), naming it
    // and the option that would find it.
    std::vector<std::string> warnings;
};

// Imports and embeds are found as the compiler finds them: relative to the
// file that names them, absolute ones in the import directories. The
// requested files give their imports and are read for `embed "…"`; the
// others are read for `import "…"` and `embed "…"`; embedded files are not
// read. An import that is never used is listed too.
SchemaFilesFound find_schema_files(const RequestFiles& files, const SchemaSearch& search);
// Its paths alone.
std::vector<std::filesystem::path> schema_file_paths(const RequestFiles& files, const SchemaSearch& search);

// What one generation run wrote and read.
struct GenerationReport {
    std::vector<std::filesystem::path> output_files;  // in request order
    // The module path of each output file, crate::a::b::name_capnp.
    std::vector<std::string> output_modules;
    RequestFiles schema_files;
    // What the caller should tell the user, one text each: a generated file
    // refers to the module of an imported schema file that is neither
    // generated in the run nor provided by a crate.
    std::vector<std::string> warnings;
};

}  // namespace tolvane
