#pragma once

#include "EditorPalette.h"

#include <QPalette>

#include <initializer_list>

class QWidget;

// Applies a palette to a small control: buttons take the foreground as their
// text colour; editable text fields take foreground on background, read-only
// fields and labels the secondary text colour. Other widgets are left alone.
void styleControl(QWidget* control, const EditorPalette& palette);

// Colours `target` for a text area in the theme, in each of `groups`:
// foreground text on the background, selected text in the foreground on the
// selection colour.
void setTextAreaColors(QPalette& target, const EditorPalette& palette,
                       std::initializer_list<QPalette::ColorGroup> groups = {QPalette::Active,
                                                                             QPalette::Inactive});
