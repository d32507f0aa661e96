// Controls as wide as their texts need at the display's dpi.
#pragma once

#include <windows.h>

// The dialog's template is laid out in dialog units, which follow the font's average
// character width; a given text's width does not follow it exactly, so at some dpi values
// a label's text wraps or is cut. Widens each label and push button whose text does not
// fit at the running dpi, measured in the control's own font. A control that then reaches
// a neighbour on its row pushes that neighbour (and what lies beyond it) to the right, and
// the dialog grows when its row no longer fits. Called once, when the dialog starts.
void FitControlsToText(HWND dialog);
