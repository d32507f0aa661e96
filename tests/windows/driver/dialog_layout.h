// The dialog's controls as the running program lays them out, measured inside it by the
// layout probe (tests/windows/layout_probe.cpp), which the driver loads into the program.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app_session.h"

struct ControlLayout {
    int id = 0;
    std::string className;
    DWORD style = 0;
    RECT rect = {};     // in the dialog's client coordinates
    SIZE client = {};   // the control's client rectangle
    SIZE text = {};     // the extent of its text in its own font
    LONG fontHeight = 0;
    SIZE icon = {};     // the icon a button shows, if any
};

struct DialogLayout {
    int dpi = 0;  // as the program sees the screen
    SIZE client = {};
    std::vector<ControlLayout> controls;
};

// Measures the dialog of `app`, writing the probe's report into `caseDir`; false, having
// said why, when the probe cannot be run there.
bool MeasureDialogLayout(const AppSession& app, const std::string& caseDir, DialogLayout* layout);
