#pragma once
// What the network tests share: the replies framed as a modem sends them,
// the status reports and SMS-DELIVER parts built with the PDU codec for
// the own number, and the checks on what the readers write.
#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <string>
#include <vector>

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/StatusReport.h"

namespace networksample {

inline QString text(const std::string& value) { return QString::fromStdString(value); }

// A reply line with its blank line and OK, as a modem frames it.
inline std::string framed(const std::string& line) { return "\r\n" + line + "\r\n\r\nOK\r\n"; }

inline bool isJson(const std::string& written) {
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray::fromStdString(written), &error);
  return error.error == QJsonParseError::NoError;
}

inline const std::string kOwnNumber = "+6281234567";
inline const pdu::TimeStamp kSent{26, 12, 16, 10, 40, 1, 28};

inline std::string reportPdu(int reference, const std::string& recipient, int status, const pdu::TimeStamp& discharge) {
  pdu::StatusReportFields f;
  f.serviceCentre = "+6281100000";
  f.messageReference = reference;
  f.recipient = recipient;
  f.serviceCentreTime = kSent;
  f.dischargeTime = discharge;
  f.status = status;
  return pdu::BuildStatusReportPdu(f);
}

inline std::vector<std::string> deliverPdus(const std::string& originator, const std::string& message, int reference) {
  pdu::DeliverFields f;
  f.serviceCentre = "+6281100000";
  f.originator = originator;
  f.serviceCentreTime = kSent;
  return pdu::BuildDeliverPdus(f, message, reference);
}

}  // namespace networksample
