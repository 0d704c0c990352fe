// The readers take paths: each input is written to one private file that the fuzzer reuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The path of a file that now holds exactly these bytes.
const std::string& WriteFuzzFile(const uint8_t* data, size_t size);
