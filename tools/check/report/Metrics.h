#pragma once
// --prometheus: the metrics view of the ports' reports, in the Prometheus text exposition format
// (version 0.0.4), for node_exporter's textfile collector.
//
// Every sample carries the label port (the port text). The families, each
// with its HELP and TYPE lines, all gauges, and left out when no port has a
// sample for them:
//   kalvoran_modem_check_info{port,setup}          1; setup is the model box's text
//   kalvoran_modem_port_open{port}                 1 the port opened, 0 it did not
//   kalvoran_modem_test_passed{port,test}          1 or 0 for test="at", "reading", "sending"
//   kalvoran_modem_working{port}                   1 when the port's exit code is 0
//   kalvoran_modem_check_exit_code{port}           the port's exit code (0 to 4)
//   kalvoran_modem_check_duration_seconds{port}    the check's wall time
//   kalvoran_modem_check_runs{port}                self-tests run (--repeat)
//   kalvoran_modem_test_failures{port,test}        failed runs per test (--repeat)
// and with --health, for the replies that parsed:
//   kalvoran_modem_info{port,manufacturer,model,imei}  1; a label is empty when its reply did not parse
//   kalvoran_modem_sim_state{port,state}           1 for the SIM's state, 0 for the others:
//                                                  ready, pin, puk, not_inserted, other
//   kalvoran_modem_registration_state{port,state}  the same for home, roaming, searching,
//                                                  denied, not_registered, unknown
//   kalvoran_modem_signal_csq{port}                the +CSQ rssi (99 unknown)
//   kalvoran_modem_signal_dbm{port}                -113 + 2 * rssi; absent when unknown
//   kalvoran_modem_operator_info{port,operator,mcc_mnc}  1 while registered with an operator
//   kalvoran_modem_sim_info{port,iccid,imsi}       1; imsi empty when its reply did not parse
//   kalvoran_modem_store_used{port,memory}         messages in each memory of the store
//   kalvoran_modem_store_size{port,memory}        its places
//   kalvoran_modem_pin_retries{port,code}          tries left for code pin, puk, pin2, puk2
// and with --ussd, when its answer held an amount:
//   kalvoran_modem_balance{port,currency}          the amount; currency as written, empty when none
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"

namespace check {

// A label value: the Windows-1252 text as UTF-8, with backslash, double
// quote and line feed escaped as \\, \" and \n.
std::string labelValue(const std::string& text);
// The same for a text that is UTF-8 already.
std::string utf8LabelValue(const std::string& text);

// The whole exposition for the ports, in the order given; ends in a line feed.
std::string prometheusText(const std::vector<PortReport>& reports);

}  // namespace check
