// kalvoran-modemsim: the virtual modem as a program, for the run command and
// for trying the window by hand. See usage() for the options.
#include "tools/modemsim/VirtualModem.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <pthread.h>

namespace {

constexpr int kExitUsage = 64;   // as sysexits.h names it: the command was used wrongly
constexpr int kExitFailure = 1;

const char* const kUsage =
    "usage: kalvoran-modemsim --link PATH [options]\n"
    "  --link PATH           make PATH a symlink to the modem's pseudo-terminal\n"
    "  --silent              never answer (nor echo) anything\n"
    "  --no-echo             start with echo off (as after ATE0)\n"
    "  --error CMD           answer ERROR to CMD, exact text without \\r; \"*\" for all (repeatable)\n"
    "  --delay MS            pause before every reply\n"
    "  --split N             send replies in writes of N bytes\n"
    "  --split-gap MS        pause between those writes\n"
    "  --leading-nul         start every reply with a NUL byte\n"
    "  --unsolicited TEXT    send TEXT before every reply (\\r \\n \\t \\\\ \\\" \\xHH understood)\n"
    "  --flood BYTES         answer the first command with BYTES bytes of garbage\n"
    "  --hang-up-after N     close the pseudo-terminal after answering N commands\n"
    "  --transcript FILE     on exit, write every byte received to FILE\n"
    "  --help                show this text\n"
    "Prints \"READY <slave> <link>\" once serving; runs until SIGTERM or SIGINT.\n";

struct UsageError {
    std::string text;
};

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            throw UsageError{"a lone backslash ends \"" + text + "\""};
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            const std::string hex = text.substr(i + 1, 2);
            if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0]))
                || !std::isxdigit(static_cast<unsigned char>(hex[1])))
                throw UsageError{"\\x needs two hex digits in \"" + text + "\""};
            out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
            i += 2;
            break;
        }
        default:
            throw UsageError{std::string("unknown escape \\") + text[i] + " in \"" + text + "\""};
        }
    }
    return out;
}

long long number(const std::string& option, const std::string& value, long long max)
{
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{option + " needs a whole number, not \"" + value + "\""};
    errno = 0;
    const long long n = std::strtoll(value.c_str(), nullptr, 10);
    if (errno == ERANGE || n > max)
        throw UsageError{option + " " + value + " is too large (at most " + std::to_string(max) + ")"};
    return n;
}

// "--name=value" is taken apart; only long options have that form.
bool startsWithDashes(const std::string& arg)
{
    return arg.size() > 2 && arg[0] == '-' && arg[1] == '-';
}

struct Settings {
    modemsim::Options options;
    std::string link;
    std::string transcript;
    bool help = false;
};

Settings parse(int argc, char** argv)
{
    Settings s;
    constexpr long long kMaxMs = 24LL * 3600 * 1000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (const size_t eq = arg.find('='); startsWithDashes(arg) && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        auto takeValue = [&]() -> std::string {
            if (inlineValue)
                return value;
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        auto noValue = [&] {
            if (inlineValue)
                throw UsageError{arg + " takes no value"};
        };

        if (arg == "--link") {
            s.link = takeValue();
            if (s.link.empty())
                throw UsageError{"--link needs a path"};
        } else if (arg == "--silent") {
            noValue();
            s.options.silent = true;
        } else if (arg == "--no-echo") {
            noValue();
            s.options.echo = false;
        } else if (arg == "--error") {
            s.options.errorCommands.insert(unescape(takeValue()));
        } else if (arg == "--delay") {
            s.options.replyDelayMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
        } else if (arg == "--split") {
            s.options.splitBytes = static_cast<int>(number(arg, takeValue(), 1 << 20));
        } else if (arg == "--split-gap") {
            s.options.splitGapMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
        } else if (arg == "--leading-nul") {
            noValue();
            s.options.leadingNul = true;
        } else if (arg == "--unsolicited") {
            s.options.unsolicited = unescape(takeValue());
        } else if (arg == "--flood") {
            s.options.floodBytes = static_cast<size_t>(number(arg, takeValue(), 1LL << 32));
        } else if (arg == "--hang-up-after") {
            s.options.hangUpAfter = static_cast<int>(number(arg, takeValue(), 1 << 30));
        } else if (arg == "--transcript") {
            s.transcript = takeValue();
            if (s.transcript.empty())
                throw UsageError{"--transcript needs a file name"};
        } else if (arg == "--help" || arg == "-h") {
            noValue();
            s.help = true;
        } else {
            throw UsageError{"unknown option \"" + arg + "\""};
        }
    }
    if (!s.help && s.link.empty())
        throw UsageError{"--link PATH is required"};
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    try {
        settings = parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "kalvoran-modemsim: " << e.text << "\n" << kUsage;
        return kExitUsage;
    }
    if (settings.help) {
        std::cout << kUsage;
        return 0;
    }

    // Block the stop signals before the serving thread exists, so that it
    // inherits the mask and only sigwait() below ever sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    modemsim::VirtualModem modem(settings.options);
    if (!modem.start(settings.link)) {
        std::cerr << "kalvoran-modemsim: " << modem.errorText() << "\n";
        return kExitFailure;
    }
    std::cout << "READY " << modem.slavePath() << " " << settings.link << std::endl;

    int signal = 0;
    while (sigwait(&stopSignals, &signal) != 0) {
    }

    // A hang-up or an unplug does not end the program; only a signal does.
    modem.stop();
    int status = 0;
    if (!settings.transcript.empty()) {
        std::ofstream out(settings.transcript, std::ios::binary | std::ios::trunc);
        const std::string bytes = modem.transcript();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "kalvoran-modemsim: cannot write " << settings.transcript << "\n";
            status = kExitFailure;
        }
    }
    return status;
}
