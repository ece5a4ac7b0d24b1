#pragma once

// How a read puts a long text into its document: all of it at once, or its
// first part at once and the rest between events (DocumentTailLoader).
enum class TextInsertion { AllAtOnce, InSlices };
