#pragma once
// Resource IDs of the test module, shared by its script and the tests.
#define IDS_ONE 1
#define IDS_FIFTEEN 15
#define IDS_SIXTEEN 16
#define IDS_GREETING 17
#define IDS_EMPTY 18
#define IDR_TABLE 100
#define IDR_FRENCH_ONLY 102
#define IDD_SETTINGS 1000
#define IDC_NAME 1001
#define IDC_ENABLE 1002
#define IDM_TRAY 200
#define IDM_OPEN 201
#define IDM_EXIT 202
#define IDB_PIXEL 300
#define IDI_PIXEL 301
