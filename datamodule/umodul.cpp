#include "datamodule/umodul.h"

#include "datamodule/pdu/pdu.h"

TdtModul* dtModul = nullptr;

std::vector<std::string> TdtModul::BuildSubmitPdu(const std::string& number, const std::string& text, int reference,
                                                  int& count) const {
  return pdu::BuildSubmitPdu(number, text, reference, count);
}
