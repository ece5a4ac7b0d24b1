#pragma once

#include <QString>

#include <optional>

// The program's identity and the folders derived from it.
namespace Bundle {
// "ved.evorodazevi.Quorvel"
QString identifier();
// ~/Library/Containers/<identifier>/Data: where an earlier sandboxed build kept
// its data. Computed afresh at every call.
std::optional<QString> legacyContainerDataFolder();
// Per-user application data (~/.local/share).
QString applicationSupportFolder();
// The path of one of the program's helper programs (`name`, e.g.
// "quorvel-syntax-worker"), found from the running executable's folder: the
// installed place (<prefix>/bin/../libexec/quorvel/), beside the executable, or
// the libexec/quorvel/ folder of a build tree that holds the executable a few
// folders down (tests, benchmarks). The installed place when none exists.
QString helperProgram(const QString& name);
} // namespace Bundle
