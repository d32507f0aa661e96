// The ids of the widening test's own dialog (text_fit_test.rc).
#pragma once

#define IDD_TEXT_FIT_TEST 900
#define IDC_FIT_LONG_LABEL 901
#define IDC_FIT_FIELD 902
#define IDC_FIT_ROW_BUTTON 903
#define IDC_FIT_SHORT_LABEL 904
#define IDC_FIT_OTHER_ROW 905
