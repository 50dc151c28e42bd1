// The libxlsxwriter functions of the Excel export, opened on the first of them.

#include "deferred/deferred.h"

#include <xlsxwriter.h>

// clang-format off
BREVANT_DEFERRED(libxlsxwriter, lxw_workbook *, workbook_new, (const char *filename), (filename))
BREVANT_DEFERRED(libxlsxwriter, lxw_worksheet *, workbook_add_worksheet, (lxw_workbook *workbook, const char *sheetname),
                 (workbook, sheetname))
BREVANT_DEFERRED(libxlsxwriter, lxw_format *, workbook_add_format, (lxw_workbook *workbook), (workbook))
BREVANT_DEFERRED(libxlsxwriter, lxw_error, workbook_close, (lxw_workbook *workbook), (workbook))
BREVANT_DEFERRED(libxlsxwriter, void, format_set_bold, (lxw_format *format), (format))
BREVANT_DEFERRED(libxlsxwriter, void, format_set_num_format, (lxw_format *format, const char *num_format),
                 (format, num_format))
BREVANT_DEFERRED(libxlsxwriter, char *, lxw_strerror, (lxw_error error_num), (error_num))
BREVANT_DEFERRED(libxlsxwriter, lxw_error, worksheet_write_number,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format *format),
                 (worksheet, row, col, number, format))
BREVANT_DEFERRED(libxlsxwriter, lxw_error, worksheet_write_string,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *string, lxw_format *format),
                 (worksheet, row, col, string, format))
BREVANT_DEFERRED(libxlsxwriter, lxw_error, worksheet_write_datetime,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime *datetime, lxw_format *format),
                 (worksheet, row, col, datetime, format))
BREVANT_DEFERRED(libxlsxwriter, lxw_error, worksheet_write_boolean,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, int value, lxw_format *format),
                 (worksheet, row, col, value, format))
BREVANT_DEFERRED(libxlsxwriter, lxw_error, worksheet_set_column,
                 (lxw_worksheet *worksheet, lxw_col_t first_col, lxw_col_t last_col, double width, lxw_format *format),
                 (worksheet, first_col, last_col, width, format))
BREVANT_DEFERRED(libxlsxwriter, void, worksheet_freeze_panes, (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col),
                 (worksheet, row, col))
// clang-format on
