// The libpq functions the data layer calls, opened on the first of them.

#include "deferred/deferred.h"

#include <libpq-fe.h>

// clang-format off
BREVANT_DEFERRED(libpq, PGconn *, PQconnectdbParams,
                 (const char *const *keywords, const char *const *values, int expand_dbname),
                 (keywords, values, expand_dbname))
BREVANT_DEFERRED(libpq, PGconn *, PQconnectStartParams,
                 (const char *const *keywords, const char *const *values, int expand_dbname),
                 (keywords, values, expand_dbname))
BREVANT_DEFERRED(libpq, PostgresPollingStatusType, PQconnectPoll, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, void, PQfinish, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, PGcancel *, PQgetCancel, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, void, PQfreeCancel, (PGcancel *cancel), (cancel))
BREVANT_DEFERRED(libpq, int, PQcancel, (PGcancel *cancel, char *errbuf, int errbufsize), (cancel, errbuf, errbufsize))
BREVANT_DEFERRED(libpq, ConnStatusType, PQstatus, (const PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, char *, PQerrorMessage, (const PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, int, PQsocket, (const PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, PQnoticeProcessor, PQsetNoticeProcessor, (PGconn *conn, PQnoticeProcessor proc, void *arg),
                 (conn, proc, arg))
BREVANT_DEFERRED(libpq, PGresult *, PQexec, (PGconn *conn, const char *query), (conn, query))
BREVANT_DEFERRED(libpq, PGresult *, PQexecParams,
                 (PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                  const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat),
                 (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
BREVANT_DEFERRED(libpq, int, PQsendQueryParams,
                 (PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                  const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat),
                 (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
BREVANT_DEFERRED(libpq, int, PQsetSingleRowMode, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, PGresult *, PQgetResult, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, int, PQisBusy, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, int, PQconsumeInput, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, int, PQflush, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, int, PQenterPipelineMode, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, int, PQpipelineSync, (PGconn *conn), (conn))
BREVANT_DEFERRED(libpq, PGresult *, PQmakeEmptyPGresult, (PGconn *conn, ExecStatusType status), (conn, status))
BREVANT_DEFERRED(libpq, ExecStatusType, PQresultStatus, (const PGresult *res), (res))
BREVANT_DEFERRED(libpq, char *, PQresultErrorField, (const PGresult *res, int fieldcode), (res, fieldcode))
BREVANT_DEFERRED(libpq, int, PQntuples, (const PGresult *res), (res))
BREVANT_DEFERRED(libpq, int, PQnfields, (const PGresult *res), (res))
BREVANT_DEFERRED(libpq, char *, PQfname, (const PGresult *res, int field_num), (res, field_num))
BREVANT_DEFERRED(libpq, Oid, PQftable, (const PGresult *res, int field_num), (res, field_num))
BREVANT_DEFERRED(libpq, int, PQftablecol, (const PGresult *res, int field_num), (res, field_num))
BREVANT_DEFERRED(libpq, Oid, PQftype, (const PGresult *res, int field_num), (res, field_num))
BREVANT_DEFERRED(libpq, char *, PQcmdStatus, (PGresult *res), (res))
BREVANT_DEFERRED(libpq, char *, PQcmdTuples, (PGresult *res), (res))
BREVANT_DEFERRED(libpq, char *, PQgetvalue, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
BREVANT_DEFERRED(libpq, int, PQgetlength, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
BREVANT_DEFERRED(libpq, int, PQgetisnull, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
BREVANT_DEFERRED(libpq, void, PQclear, (PGresult *res), (res))
// clang-format on
