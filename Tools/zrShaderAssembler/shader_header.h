#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The text of the header that embeds a shader's byte code and registers it
// with the engine: banner, include guard, byte array (four bytes a row; a last
// short row is padded with zero bytes), declaration and registration.
std::string formatShaderHeader(std::string_view baseName, std::string_view sourcePath,
                               std::span<const uint8_t> byteCode);
