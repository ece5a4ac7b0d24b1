#pragma once

#include "EditorTheme.h"

#include <functional>

class QObject;

// Everything that colours itself from the current theme (editor windows and
// their parts) registers here. Activating a theme calls every live applier, in
// the order they were added.
namespace ThemeAppliers {
using Apply = std::function<void(const EditorTheme&)>;

// Registers `apply` for as long as `owner` lives (or until `remove`).
void add(QObject* owner, Apply apply);
void remove(QObject* owner);
// Calls each applier whose owner still lives.
void applyToAll(const EditorTheme& theme);
// The number of appliers whose owner still lives.
int count();
} // namespace ThemeAppliers
