// START TEST's port set-up from the three settings boxes.
#include "modem/ExchangeRules.h"
#include "modem/ProtocolTexts.h"
#include "shell/ControlText.h"
#include "shell/percobaan.h"

// A new port name on an open port that cannot be opened raises from
// SetPort; that error is left to the general error report.
bool TFRMain::OpenConfiguredPort() {
  const std::string portText = PortText();
  ComPort1.SetPort(modem::portNameFor(portText));
  ComPort1.SetBaudRate(modem::baudRateFor(textOf(cbaud)));
  if (const auto flow = modem::flowControlFor(textOf(chands))) ComPort1.SetFlowControl(*flow);
  try {
    ComPort1.Open();
  } catch (const std::exception& error) {
    const auto* refusal = dynamic_cast<const platform::EComPort*>(&error);
    RecordSelfTest(modem::TFailure::PortNotOpened,
                   modem::portNotOpenedReason(refusal ? refusal->Kind() : platform::TPortFailure::Other, error.what()));
    ShowModemError(modem::texts::kErrorAccessCom + portText);
    return false;
  }
  return true;
}
