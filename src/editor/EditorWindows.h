#pragma once

// Makes every QuorvelDocument's window an editor window (EditorController).
void installEditorWindows();
