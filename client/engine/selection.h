// The component selection's decisions, apart from VSS: which writers and
// components take part in a backup, worked out on the gathered writer
// records by a fixed series of passes. It touches nothing outside its
// arguments; what it would write and which components it would add come
// back as data, which VssClient::SelectComponentsForBackup writes to the
// trace and tells VSS, line by line in this order.
//
// Threading: any thread; nothing is shared.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/writer.h"

namespace vosk::client {

// One line of the selection, and the component an added line stands for.
struct SelectionLine {
  enum class Kind {
    kPrint,    // always written
    kLocated,  // a located line of the pass's operation: written when tracing is on
    kAdd,      // written, then its component is added to the backup
  };
  Kind kind = Kind::kPrint;
  std::wstring text;
  // A unique volume name whose display name the line shows between `text`
  // and `tail`, looked up as the line is written: a name that cannot be
  // read ends the selection at that line.
  std::wstring volume;
  std::wstring tail;
  // kAdd: the component's writer and the component, by their places in
  // Selection::writers.
  std::size_t writer = 0;
  std::size_t component = 0;
};

// The lines of one pass, written inside the pass's traced operation; an
// empty operation's lines are the selection's own.
struct SelectionPass {
  std::wstring operation;
  std::vector<SelectionLine> lines;
};

struct Selection {
  // The writers as given, with the selection's flags set.
  std::vector<VssWriter> writers;
  std::vector<SelectionPass> passes;
  // The failure detail of an inclusion that cannot be honoured: the last
  // pass's lines say why, then the selection ends without adding anything.
  std::optional<std::wstring> refusal;
};

// Decides on `writers`: excludes the components `excluded` names, those
// with files outside `shadowSourceVolumes` (unique volume names), every
// ancestor of an excluded component and every writer left with nothing to
// include; verifies each entry of `included`; then adds the highest
// eligible components of each writer. Entries of both lists name a writer
// (by its name, class id or instance id text) or a component (one of
// those, a colon and the component's full path), matched without regard
// to the case of A to Z.
Selection SelectComponents(const std::vector<VssWriter>& writers,
                           const std::vector<std::wstring>& shadowSourceVolumes,
                           const std::vector<std::wstring>& excluded,
                           const std::vector<std::wstring>& included);

}  // namespace vosk::client
