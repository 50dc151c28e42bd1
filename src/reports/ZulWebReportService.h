#pragma once

// Client side of a supplier's report web service: the records that travel,
// the service's fault type and the port type ZulWebReport. Messages are
// SOAP 1.1, document/literal, in the namespace "http://zulWebReport/".

#include "reports/soapclient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

class QXmlStreamWriter;

namespace brevant::reports {

inline constexpr char16_t kZulWebReportNamespace[] = u"http://zulWebReport/";

// An xs:dateTime value kept in its lexical form, so that it travels exactly
// as it was made ("2021-10-26T12:00:00.000Z").
class TXSDateTime {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(QString lexical) : lexical_(std::move(lexical)) {}
    // Always with milliseconds. A UTC time gets the zone designator "Z", one
    // with an offset or time zone that offset, a local time none.
    static TXSDateTime fromDateTime(const QDateTime &dateTime);
    const QString &lexical() const { return lexical_; }

private:
    QString lexical_;
};

// One optional field of a record: a value and whether it was assigned.
// Assigning sets the flag; an empty text or false is a value like any other.
template <class T>
class Optional {
public:
    Optional &operator=(T value)
    {
        value_ = std::move(value);
        return *this;
    }
    bool specified() const { return value_.has_value(); }
    const T &value() const { return *value_; }
    void clear() { value_.reset(); }

private:
    std::optional<T> value_;
};

// Common base of the records that travel in messages: each writes its
// specified fields, in declaration order, as unqualified elements.
class TRemotable {
public:
    virtual ~TRemotable() = default;
    virtual void writeFields(QXmlStreamWriter &xml) const = 0;
};

// On whose behalf, against which database, which report, which file format.
class accessClass : public TRemotable {
public:
    Optional<QString> dataBase;
    Optional<QString> fileType;
    Optional<QString> password;
    Optional<QString> reportName;
    Optional<QString> user;
    void writeFields(QXmlStreamWriter &xml) const override;
};

// The key of one document and the listing mark.
class parametersClass : public TRemotable {
public:
    Optional<TXSDateTime> dataDoc;
    Optional<bool> marcheazaListare;
    Optional<QString> nrDoc;
    Optional<QString> tipDoc;
    void writeFields(QXmlStreamWriter &xml) const override;
};

// A named list for a partner at a date.
class parametersClassListaDocCuData : public TRemotable {
public:
    Optional<TXSDateTime> dataList;
    Optional<QString> numeLista;
    Optional<QString> partener;
    void writeFields(QXmlStreamWriter &xml) const override;
};

// Parameters of a data-list report: three pairs of start and end dates.
class paramDataList : public TRemotable {
public:
    Optional<double> cursRaportare;
    Optional<TXSDateTime> dataIncep;
    Optional<TXSDateTime> dataIncepBal;
    Optional<TXSDateTime> dataIncepFin;
    Optional<TXSDateTime> dataSf;
    Optional<TXSDateTime> dataSfBal;
    Optional<TXSDateTime> dataSfFin;
    Optional<QString> monedaRaportare;
    Optional<QString> titluRaport;
    Optional<QString> whereClause;
    void writeFields(QXmlStreamWriter &xml) const override;
};

// The service's fault type read as plain data.
class Exception2 : public TRemotable {
public:
    Optional<QString> message;
    void writeFields(QXmlStreamWriter &xml) const override;
};

// The service's fault: raised when a fault's detail carries the service's
// "Exception" element. The error's text is the fault string; `message` is
// the detail's own message. (It hides Error::message(); read the fault
// string through the base class or what().)
class Exception : public ERemotableException {
public:
    Exception(const QString &faultString, Optional<QString> detailMessage)
        : ERemotableException(faultString), message(std::move(detailMessage))
    {
    }
    Optional<QString> message;
};

// The port type: ten operations, each one POST of a request to the client's
// endpoint. Byte results are the rendered file (empty when the reply has no
// `return` or a nil one). Every failure raises: transport errors as
// ETransportError, faults as Exception or ERemotableException, unreadable
// replies as ESoapReplyError.
class ZulWebReport {
public:
    explicit ZulWebReport(THTTPRIO &rio) : rio_(rio) {}

    QByteArray printConfInstPlata(const accessClass &accessPoint, const parametersClassListaDocCuData &paramsCall);
    QByteArray printDoc(const accessClass &accessPoint, const parametersClass &paramsCall);
    QByteArray printDocFaraTip(const accessClass &accessPoint, const parametersClass &parametersClass);
    QByteArray printFoaieParcurs(const accessClass &accessPoint, const parametersClass &parametersClass);
    QByteArray printRaportUnParam(const accessClass &accessPoint, const parametersClass &parametersClass);
    QByteArray printRaportDoiParam(const accessClass &accessPoint, const QString &pTitluRaport, const QString &pWhere);
    QByteArray printRaportDataList(const accessClass &accessPoint, const paramDataList &paramDataList);
    QByteArray printRaportDataListOLD(const accessClass &accessPoint, const paramDataList &paramDataList);
    QByteArray printSalRaportFaraParam(const accessClass &accessPoint);
    QString version();

private:
    THTTPRIO &rio_;
};

// The port type over a client object, as callers obtain it.
inline ZulWebReport GetZulWebReport(THTTPRIO &rio) { return ZulWebReport(rio); }

} // namespace brevant::reports
