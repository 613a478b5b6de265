#include "tolvane/schema_files.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "request_files.h"

namespace tolvane {

Result<RequestFiles> request_files(schema::CodeGeneratorRequest::Reader request) {
    return guarded([&]() -> Result<RequestFiles> {
        // File nodes in request order, by id.
        std::vector<std::pair<uint64_t, std::string>> file_nodes;
        std::map<uint64_t, std::string> names;
        for (auto node : request.getNodes()) {
            if (!node.isFile()) continue;
            std::string name(TRY(read_text(node.getDisplayName())));
            file_nodes.emplace_back(node.getId(), name);
            names[node.getId()] = std::move(name);
        }

        RequestFiles files;
        std::set<uint64_t> requested_ids;
        for (auto file : request.getRequestedFiles()) {
            requested_ids.insert(file.getId());
            RequestFiles::Requested requested{std::string(TRY(read_text(file.getFilename()))), {}};
            for (auto import : file.getImports()) {
                auto found = names.find(import.getId());
                if (found == names.end()) continue;  // never loaded: nothing of it was read
                requested.imports.push_back({std::string(TRY(read_text(import.getName()))), found->second});
            }
            files.requested.push_back(std::move(requested));
        }
        for (auto& [id, name] : file_nodes) {
            if (!requested_ids.contains(id)) files.loaded.push_back(std::move(name));
        }
        return files;
    });
}

namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The path of `name` below `root`; the root "/" stands for the file system
// root, whose files the compiler names by their absolute path less the "/".
std::filesystem::path below(const std::filesystem::path& root, std::string_view name) {
    return (root / std::filesystem::path(name)).lexically_normal();
}

std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& roots,
                                                    std::string_view name, std::filesystem::path* found_root) {
    for (const auto& root : roots) {
        auto path = below(root, name);
        if (!is_file(path)) continue;
        if (found_root) *found_root = root;
        return path;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> schema_file_paths(const RequestFiles& files, const SchemaSearch& search) {
    // A requested file is named below a source prefix, the working
    // directory or the file system root; an absolute import is looked up in
    // the import directories, the standard ones last.
    std::vector<std::filesystem::path> requested_roots = search.src_prefixes;
    requested_roots.push_back("");
    requested_roots.push_back("/");
    std::vector<std::filesystem::path> import_roots = search.import_paths;
    if (search.standard_import) {
        import_roots.push_back("/usr/local/include");
        import_roots.push_back("/usr/include");
    }

    std::map<std::string, std::filesystem::path> by_name;
    std::vector<std::filesystem::path> used_roots;
    std::vector<std::filesystem::path> paths;
    std::set<std::filesystem::path> seen;
    auto add = [&](const std::filesystem::path& path) {
        if (seen.insert(path).second) paths.push_back(path);
    };

    for (const auto& file : files.requested) {
        std::filesystem::path root;
        auto path = first_existing(requested_roots, file.display_name, &root);
        if (!path) continue;
        by_name.emplace(file.display_name, *path);
        if (std::find(used_roots.begin(), used_roots.end(), root) == used_roots.end()) used_roots.push_back(root);
        add(*path);
    }

    // Direct imports of requested files are resolved from the import itself:
    // relative to the importing file, or through the import directories.
    for (const auto& file : files.requested) {
        auto importer = by_name.find(file.display_name);
        if (importer == by_name.end()) continue;
        for (const auto& import : file.imports) {
            if (by_name.contains(import.display_name)) continue;
            std::optional<std::filesystem::path> path;
            if (import.name.starts_with("/")) {
                path = first_existing(import_roots, std::string_view(import.name).substr(1), nullptr);
            } else if (auto candidate = below(importer->second.parent_path(), import.name); is_file(candidate)) {
                path = candidate;
            }
            if (path) by_name.emplace(import.display_name, *path);
        }
    }

    // Deeper imports are named below the directory their importer was found
    // in, or below an import directory.
    std::vector<std::filesystem::path> deeper_roots = used_roots;
    deeper_roots.insert(deeper_roots.end(), import_roots.begin(), import_roots.end());
    deeper_roots.push_back("/");
    std::vector<std::filesystem::path> rest;
    auto note = [&](const std::string& name) {
        auto known = by_name.find(name);
        if (known != by_name.end()) {
            rest.push_back(known->second);
        } else if (auto path = first_existing(deeper_roots, name, nullptr)) {
            by_name.emplace(name, *path);
            rest.push_back(*path);
        }
    };
    for (const auto& file : files.requested) {
        for (const auto& import : file.imports) note(import.display_name);
    }
    for (const auto& name : files.loaded) note(name);
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    for (const auto& path : rest) add(path);
    return paths;
}

}  // namespace tolvane
