/*
 * Holds a fixed array of answer texts, each paired with the balance it should yield, and no logic
 * of its own. Every row is four pointers to string literals with static storage, so the array
 * needs no set-up and owns nothing. Tests walk the rows and check the reader's result on text
 * against balance, using name to label a failing row. Recorded and constructed rows sit in one
 * array and differ only in their source field.
 */
#pragma once
// Balance answers as networks sent them, each with where it was recorded and
// the balance it holds ("amount|currency", "none"). The readers' tests read
// each of them; bench/bench_balance.cpp times the reader over all of them.
//
// A row marked "constructed" is a class for which no recorded answer could be
// found in the public trackers and dumps searched; its text follows the
// operator's form the issue describes and is no device's recording.
#include <cstddef>

namespace recorded {

// One row, brace-initialised in field order as an aggregate: a label, where the text came from,
// the answer and the balance expected from it.
struct BalanceAnswer {
  // Names the operator or case and the trait the row exercises, such as a decimal comma, a glued
  // currency sign or a debt word.
  const char* name;
  // Where the answer was recorded, or the literal "constructed" for rows written in an operator's
  // form.
  const char* source;
  // Multi-line answers keep their \n separators. A hex escape such as the thin space in the ruble
  // row ends its literal before the next digits, so that "234" is not read as more of the escape.
  const char* text;  // UTF-8, as decoded from the +CUSD line
  // The amount with a point as decimal mark and no thousands separators, a minus when negative,
  // then | and the currency as it appears in the text. For example, "Saldo: -1.250,00 EUR" gives
  // "-1250.00|EUR", "Saldo Rp.10.000" gives "10000|Rp", and "долг 36.61 грн." gives "-36.61|грн".
  const char* balance;
};

// Many rows put a competing number beside the balance, such as a renewal price, a limit of 0, a
// date, a phone number or a service number, and the expected value names the one to take. Rows
// expecting "none" pin answers with no money in them: a menu, a maintenance notice, free minutes,
// a data quantity like 0,99 GB and a USSD code.
inline const BalanceAnswer kBalanceAnswers[] = {
    {"T-Mobile US: the balance word beats the renewal price", "mueller-ma/PrepaidBalance#106",
     "Current plan active until 08/10/2022 and will renew for $12.34. Account Balance $56.78. Add money by dialing "
     "*233 or redeem a refill card.",
     "56.78|$"},
    {"Magyar Telekom: the balance beats the monthly limit of 0", "gammu/gammu#358 (UCS-2, decoded)",
     "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft,(ebböl vàsàrlàsra is fordìthatò: 7777Ft). Dìjcsomag: Bencsò A. "
     "Uj Telekom önkiszolgàlò: *111#",
     "7777|Ft"},
    {"Kaufland mobil: Guthaben, decimal comma", "mueller-ma/PrepaidBalance#84",
     "Dein Guthaben betraegt: 10,00 EUR Startguthaben, 0,00 EUR Kaufguthaben und 0,01 EUR Geschenkguthaben.",
     "10.00|EUR"},
    {"Vodafone DE: Guthaben before a menu", "mueller-ma/PrepaidBalance ResponseParserTest (Vodafone Germany)",
     "Aktuelles Guthaben: 5,12 EUR\nWähl bitte aus:\n1 Aufladen\n2 Guthaben & Verbrauch\n3  Tarife & Optionen\n4 "
     "Spracheinstellungen\n5 Vorteilsangebot",
     "5.12|EUR"},
    {"Sunrise CH: currency before, full stop after", "mueller-ma/PrepaidBalance#136", "Ihr Guthaben beträgt CHF 24.50.",
     "24.50|CHF"},
    {"Talktalk CH under IRA: crédit, Latin-1 decoded", "vshymanskyy/TinyGSM#192", "Votre crédit  s'élève à CHF 3.75.",
     "3.75|CHF"},
    {"O2 UK: pound glued, a short number after", "mueller-ma/PrepaidBalance ResponseParserTest (O2 UK)",
     "O2: Your balance is £6.45. Text BALANCE free to 20202 to check your remaining tariff and Bolt On allowances.",
     "6.45|£"},
    {"Telkomsel: pulsa, a date and a package menu", "mueller-ma/PrepaidBalance#11",
     "Pulsa Rp 1234 s.d. 01-01-2022 \n1 8GB,Rp30rb/30hr\n2 25GB,Rp50rb/30hr\n22 Info", "1234|Rp"},
    {"Plus PL: a phone number, a date and a time before the amount",
     "mueller-ma/PrepaidBalance ResponseParserTest (Polish Plus)",
     "Aktualny stan konta dla numeru 48123456789: 1,23 PLN. Konto wazne do dnia 01-01-2022 01:02:03.Doladuj PLUSem!",
     "1.23|PLN"},
    {"nju PL: zl, an item number first", "mueller-ma/PrepaidBalance ResponseParserTest (nju)",
     "Twoja oferta to nju na karte.\n1.Stan konta glownego: 11.00 zl. Srodki wazne bezterminowo.", "11.00|zl"},
    {"Irancell: credit, then a package menu", "mueller-ma/PrepaidBalance#166",
     "Credit 43240 IRR. WOW 0 IRR, till 9378/10/12.\nReply to activate:\n1.42GB 106250T\n2.5GB DATA 10000T\n3.10GB "
     "10Days 10000T",
     "43240|IRR"},
    {"South Africa: R with a blank", "faucamp/python-gsmmodem test/test_modem.py", "Available Balance: R 96.45 .",
     "96.45|R"},
    {"South Africa: minutes are no balance", "faucamp/python-gsmmodem test/test_modem.py",
     "You have the following remaining balances:\n0 free minutes\n20 MORE Weekend minutes ", "none"},
    {"Alcatel, Russia: balance and a limit, decimal comma", "vSlipenchuk/gmodem (its note of an Alcatel's +CUSD)",
     "Balance:259,17r,Limit:0,01r ", "259.17|r"},
    {"MTS RU: Cyrillic, glued", "obsy/sms_tool#4 (UCS-2, decoded)", "Баланс:2220,76р", "2220.76|р"},
    {"Beeline RU: transliterated, a code after", "gammu/gammu#150 (Sony Ericsson Z710i)",
     " Vash balans 968.98 r.\nDlya vas - nedelya besplatnogo SMS-obsh'eniya s drugom! Podkl.: *320#", "968.98|r"},
    {"Kyivstar UA: hrn glued", "gammu/python-gammu#12", "Balans 0.00hrn, bonus 0.00hrn.\n\n", "0.00|hrn"},
    {"Velton UA: a debt word makes it negative", "dukei/any-balance-providers#89 (the operator's page)",
     "долг 36.61 грн.", "-36.61|грн"},
    {"a menu has no balance", "matrixtsl.com Flowcode forum, t=19911 (+CUSD: 1 ... ,64)",
     "1. Load more balance.2.Check balance.3.Customer service number.", "none"},
    {"Vodafone DE: a maintenance notice has no balance", "mueller-ma/PrepaidBalance#249",
     "Dieser Service steht auf Grund von Wartungsarbeiten leider erst ab 9 Uhr wieder zur Verfügung.", "none"},
    {"a refusal with a service number has no balance", "mueller-ma/PrepaidBalance ResponseParserTest",
     "In this moment we cannot process your transaction, please call to 888 for more details.", "none"},
    // No recorded answer of these classes was found; constructed in the operators' forms.
    {"constructed: sisa kuota, then pulsa", "constructed", "Sisa kuota 2 GB s/d 31-12-2026. Pulsa Rp 5.000", "5000|Rp"},
    {"constructed: aktif s/d, then sisa", "constructed", "Paket aktif s/d 31-12-2026, sisa Rp 12.500", "12500|Rp"},
    {"constructed: Rp glued with a point", "constructed", "Saldo Rp.10.000", "10000|Rp"},
    {"constructed: minus before the amount", "constructed", "Balance: -5.00 USD", "-5.00|USD"},
    {"constructed: minus, thousands points", "constructed", "Saldo: -1.250,00 EUR", "-1250.00|EUR"},
    {"constructed: thin space between thousands", "constructed",
     "Остаток: 1\xE2\x80\x89"
     "234,56 ₽",
     "1234.56|₽"},
    {"constructed: space between thousands", "constructed", "Egyenleg: 12 345 Ft", "12345|Ft"},
    {"constructed: Arabic, Libyan dinar", "constructed", "رصيدك 12.50 د.ل", "12.50|د.ل"},
    {"constructed: Swedish kronor", "constructed", "Ditt saldo: 149,50 kr", "149.50|kr"},
    {"constructed: a data quantity is no balance", "constructed", "Saldo 0,99 GB", "none"},
    {"constructed: a USSD code is no balance", "constructed", "Kredit: kirim *105# untuk cek", "none"},
};

}  // namespace recorded
