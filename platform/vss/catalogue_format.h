// The text of the catalogue file, "vss-catalogue.json": a JSON document
// {"shadow_copies": [...]} with one object a shadow copy, as a person may
// read and edit it. Both ways go an entry at a time: a document tree of
// every entry would cost many times the file's size in memory, and an
// operator's machine keeps thousands of shadow copies. Pure functions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <string_view>
#include <vector>

#include "vss/catalogue.h"

namespace vosk::vss {

// The shadow copies the text of a catalogue file holds, read from `text`
// as it is parsed; `text_size`, when known, makes room for them at once.
// Throws CatalogueError, naming `file`, for a text that does not parse.
std::vector<ShadowCopy> ParseCatalogue(std::istream& text, const std::filesystem::path& file,
                                       std::size_t text_size = 0);

// The file's text for `copies`, the document printed with an indent of
// one and its members in the order of their names, handed to `sink` in
// pieces of some 64 KiB, in order.
void WriteCatalogueText(const std::vector<ShadowCopy>& copies,
                        const std::function<void(std::string_view)>& sink);

}  // namespace vosk::vss
