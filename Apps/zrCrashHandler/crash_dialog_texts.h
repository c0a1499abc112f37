/* The crash dialog's own texts, read by the C++ code and by the Windows
   resource script alike, so they are plain macros. */
#pragma once

#define ZR_CRASH_APOLOGY_TEXT \
    "Unfortunately, KEL has experienced a serious error and had to exit. Please report the following information to the developers."
#define ZR_CRASH_COPY_TEXT "Copy to Clipboard"
#define ZR_CRASH_CLOSE_TEXT "Close Window"
#define ZR_CRASH_PRODUCT_PLACEHOLDER "Product String"

/* Resource and control identifiers of the Windows dialog. */
#define ZR_IDD_CRASH_DIALOG 106
#define ZR_IDB_BANNER 109
#define ZR_IDI_PROGRAM 111
#define ZR_IDC_APOLOGY 1009
#define ZR_IDC_PRODUCT 1012
#define ZR_IDC_FRAME_LIST 1016
#define ZR_IDC_COPY 1017
#define ZR_IDC_CLOSE 1018
/* Only with a crash server: made at run time below the links. */
#define ZR_IDC_DO_NOT_SEND 1019
#define ZR_IDC_UPLOAD_STATUS 1020
