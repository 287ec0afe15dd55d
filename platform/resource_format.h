// Shared by the resource module reader and the resource compiler: the module file's header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plat::resfmt {

inline constexpr char kMagic[4] = {'K', 'P', 'R', 'S'};

bool Sha256(std::span<const std::uint8_t> data, std::uint8_t out[32]);
// The header for a payload: magic, format version, language id, payload size and digest.
std::vector<std::uint8_t> MakeHeader(std::uint16_t language, std::span<const std::uint8_t> payload);

}  // namespace plat::resfmt
