#pragma once

#include "EditorPalette.h"

class QWidget;

// Applies a palette to a small control: buttons take the foreground as their
// text colour; editable text fields take foreground on background, read-only
// fields and labels the secondary text colour. Other widgets are left alone.
void styleControl(QWidget* control, const EditorPalette& palette);
