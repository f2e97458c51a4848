// Identifiers of the test vessel's page.
#ifndef TK_TEST_IDS_H
#define TK_TEST_IDS_H

#define IDD_TK_PAGE 300
#define IDC_TK_VALUE 1010
#define IDC_TK_FINE 1011
#define IDC_TK_COARSE 1012
#define IDC_TK_ARMED 1013

#endif
