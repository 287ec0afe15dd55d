// Compiles resource sources (JSON text) into a resource module image (see platform/resource.h).
// Used by the build for the program's own resources and for language packs, and by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct ResourceSource {
    std::string text;     // the JSON source
    std::wstring name;    // for messages
    std::wstring folder;  // image and cursor files are relative to it
};

struct ResourceCompileOptions {
    // Where the build put the PNG made from each SVG image: <imageFolder>/<relative path>.png, and
    // from an SVG image with a stylesheet: <imageFolder>/styled/<stylesheet path>/<svg path>.png.
    std::wstring imageFolder;
    // File and product version of the version block (the build fills it from the project version).
    std::optional<std::vector<std::uint16_t>> version;
};

// Merges the sources into one module. False, with the reason (source and place) in `error`, for
// malformed JSON, unknown fields, bad values, missing files and ids defined twice.
bool CompileResources(const std::vector<ResourceSource>& sources, const ResourceCompileOptions& options,
                      std::vector<std::uint8_t>& module, std::wstring& error);

// "VK_F3" → 0x72; a single letter or digit → its upper-case character code.
std::optional<std::uint16_t> VirtualKeyFromName(std::string_view name);
// "WS_CHILD" → 0x40000000 (window, dialog and control style names of dialog templates).
std::optional<std::uint32_t> StyleFromName(std::string_view name);

}  // namespace plat
