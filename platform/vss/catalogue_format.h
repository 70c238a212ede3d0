// The text of the catalogue file, "vss-catalogue.json": a JSON document
// {"shadow_copies": [...]} with one object a shadow copy, as a person may
// read and edit it. Both ways go an entry at a time: a document tree of
// every entry would cost many times the file's size in memory, and an
// operator's machine keeps thousands of shadow copies. Pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "vss/catalogue.h"

namespace vosk::vss {

// The shadow copies the bytes of a catalogue file hold. Throws
// CatalogueError, naming `file`, for bytes that do not parse.
std::vector<ShadowCopy> ParseCatalogue(std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& file);

// The file's text for `copies`, the document printed with an indent of
// one and its members in the order of their names, handed to `sink` in
// pieces of some 64 KiB, in order.
void WriteCatalogueText(const std::vector<ShadowCopy>& copies,
                        const std::function<void(std::string_view)>& sink);

}  // namespace vosk::vss
