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
} // namespace Bundle
